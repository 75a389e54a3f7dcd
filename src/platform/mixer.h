// The channel-based audio mixer: one state machine shared by the SDL_mixer and headless backends.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct Sound {
    std::filesystem::path path;
    double lengthMs = 0;                // one pass through the sound
    std::shared_ptr<void> backendData;  // what a sound device keeps of it; empty in the headless mixer
};
using SoundHandle = std::shared_ptr<Sound>;

struct AudioCompletion {
    int channel = 0;
    SoundHandle handle;
    bool completed = false;  // false when the sound was stopped or faded out before its end
};

struct PlayOptions {
    int channel = 0;      // 0 = any free unreserved channel
    int loops = 0;        // 0 plays once, n plays n + 1 times, -1 (any negative) loops until stopped
    double fadeInMs = 0;  // the channel's volume rises linearly from 0 over this time
    std::function<void(const AudioCompletion&)> onComplete;  // optional
};

// What played where, for tests and tools.
struct PlayRecord {
    int channel = 0;
    std::filesystem::path path;
    double timeMs = 0;
};

// Channels are numbered 1..channelCount() as the game sees them. The mixer never replaces a sound by itself:
// playing on an active (playing or paused) channel plays nothing, so a caller that wants to replace stops
// first. Completion callbacks are never called from inside the mixer's other operations nor from an audio
// thread: they are queued and run by deliverCompletions() on the game's thread, so a callback may play or
// stop sounds. Times are the virtual milliseconds that update() was last given.
class Mixer {
  public:
    virtual ~Mixer();
    // The mixer without a device; the one on a sound device is made by the SDL backend (sdl_mixer.h).
    static std::unique_ptr<Mixer> createHeadless(int channels = 32);

    int channelCount() const { return int(channels_.size()); }
    // Channels 1..n are then only used when asked for by number. Returns the number reserved (clamped).
    int reserve(int n);
    int reservedChannels() const { return reserved_; }

    // nullptr (and one diagnostic line) when the file cannot be loaded. Without a device a sound must be
    // MP3, WAV or Ogg Vorbis, whose length can be read from the file; anything else is refused, so that a
    // sound never plays for a made-up length.
    SoundHandle load(const std::filesystem::path& file);

    // Returns the channel used, or 0 when nothing played: a null sound, no free channel, a channel out of
    // range, or the asked channel is active.
    int play(SoundHandle sound, PlayOptions options = {});
    void stop(int channel);                // 0 = all; the completion says completed=false
    void pause(int channel);               // 0 = all; only playing channels
    void resume(int channel);              // 0 = all; only paused channels
    void fadeOut(int channel, double ms);  // 0 = all; linear to silence, then a stop (completed=false)

    void setVolume(float volume, int channel);  // channel 0 = master; clamped to 0..1
    float getVolume(int channel) const;         // a channel's volume includes its fade; 0 out of range

    bool isChannelPlaying(int channel) const;
    bool isChannelPaused(int channel) const;
    bool isChannelActive(int channel) const;
    int findFreeChannel() const;  // first free unreserved channel, 0 if none

    void update(double nowMs);  // each frame, with the frame's virtual time: ends sounds and fades
    void deliverCompletions();  // each frame: runs the callbacks queued so far (not those they queue)

    // Memory held by decoded sounds: long ones count only while a channel plays them.
    virtual size_t decodedBytes() const { return 0; }

    const std::deque<PlayRecord>& recentPlays() const { return plays_; }  // oldest first, bounded

  protected:
    explicit Mixer(int channels);

    // A channel the device reports as finished, with the generation of the play it had then.
    struct Finished {
        int channel;
        uint64_t generation;
    };

  private:
    // The backend. The defaults are the headless mixer's: no device, so nothing to do.
    virtual SoundHandle loadSound(const std::filesystem::path& file) = 0;
    // True when the device ends sounds (reported through collectFinished); false when virtual time does.
    virtual bool deviceEndsSounds() const { return false; }
    virtual bool startChannel(int /*channel*/, const Sound&, int /*loops*/, double /*fadeInMs*/,
                              uint64_t /*generation*/) {
        return true;
    }
    virtual void haltChannel(int /*channel*/) {}
    virtual void pauseChannel(int /*channel*/) {}
    virtual void resumeChannel(int /*channel*/) {}
    virtual void fadeOutChannel(int /*channel*/, double /*ms*/) {}
    virtual void applyVolume(int /*channel*/, float /*volume*/) {}  // channel 0 = master
    virtual void applyReserve(int /*n*/) {}
    virtual void collectFinished(std::vector<Finished>& /*out*/) {}

    static constexpr double kNever = std::numeric_limits<double>::infinity();
    enum class Phase { Free, Playing, Paused };
    struct Fade {
        double startMs, durationMs;
        float from, to;
        bool out;  // a fade-out ends with a stop
    };
    struct Channel {
        Phase phase = Phase::Free;
        SoundHandle sound;
        uint64_t generation = 0;
        double endsAtMs = kNever;  // when virtual time ends the sound
        double pausedAtMs = 0;
        float volume = 1;
        std::optional<Fade> fade;
        std::function<void(const AudioCompletion&)> onComplete;
    };
    struct Pending {
        std::function<void(const AudioCompletion&)> callback;
        AudioCompletion completion;
    };

    bool valid(int channel) const { return channel >= 1 && channel <= channelCount(); }
    Channel& at(int channel) { return channels_[channel - 1]; }
    const Channel& at(int channel) const { return channels_[channel - 1]; }
    template <class F>
    void forChannels(int channel, F f);  // f(n) for the one channel, or for all when channel is 0
    float fadeFactor(const Channel& c) const;
    double nextEnd(const Channel& c, bool* completed) const;
    void finish(int channel, bool completed);
    void takeDeviceFinished();

    std::vector<Channel> channels_;
    int reserved_ = 0;
    float master_ = 1;
    double nowMs_ = 0;
    uint64_t nextGeneration_ = 1;
    std::vector<Pending> pending_;
    std::vector<Finished> finishedScratch_;
    std::deque<PlayRecord> plays_;
};

}  // namespace platform
