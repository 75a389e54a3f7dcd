// The mixer on the default sound device through SDL_mixer (game channel n is SDL_mixer's channel n - 1).
#include "platform/sdl_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/diagnostics.h"
#include "platform/sound_length.h"

namespace platform {
namespace {

constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kChunkSamples = 1024;
// Longer files (the music) are never decoded whole ahead of their play: decoded, a minute of music takes ten
// megabytes, and decoding it takes the game's thread a few frames. One of them at a time streams through
// SDL_mixer's music stream, decoded a little at a time on the audio thread; another long sound playing at the
// same time is decoded whole while it plays.
constexpr uintmax_t kDecodeOnPlayFileBytes = 256 * 1024;

// What the device keeps of a sound: the decoded chunk for good, or for a long sound none but while it plays.
struct DeviceSound {
    std::shared_ptr<Mix_Chunk> kept;
    std::weak_ptr<Mix_Chunk> playing;
};

std::shared_ptr<Mix_Chunk> decode(const std::filesystem::path& file) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) {
        std::fprintf(stderr, "sound: %s: %s\n", file.string().c_str(), Mix_GetError());
        return nullptr;
    }
    return std::shared_ptr<Mix_Chunk>(chunk, Mix_FreeChunk);
}

int toSdlVolume(float v) {
    return int(std::lround(v * MIX_MAX_VOLUME));
}

class SdlMixer final : public Mixer {
  public:
    static std::unique_ptr<Mixer> open(int channels);
    ~SdlMixer() override;

  private:
    SdlMixer(int channels, double bytesPerMs)
        : Mixer(channels),
          bytesPerMs_(bytesPerMs),
          generations_(new std::atomic<uint64_t>[channelCount()]()) {}

    SoundHandle loadSound(const std::filesystem::path& file) override;
    bool deviceEndsSounds() const override { return true; }
    bool startChannel(int channel, const Sound& sound, int loops, double fadeInMs,
                      uint64_t generation) override;
    void haltChannel(int channel) override {
        if (streams(channel)) return endStream();
        Mix_HaltChannel(channel - 1);
        playing_[channel - 1] = {};
    }
    void pauseChannel(int channel) override { streams(channel) ? Mix_PauseMusic() : Mix_Pause(channel - 1); }
    void resumeChannel(int channel) override {
        streams(channel) ? Mix_ResumeMusic() : Mix_Resume(channel - 1);
    }
    void fadeOutChannel(int channel, double ms) override {
        int sdlMs = std::max(1, int(std::lround(ms)));
        streams(channel) ? Mix_FadeOutMusic(sdlMs) : Mix_FadeOutChannel(channel - 1, sdlMs);
    }
    void applyVolume(int channel, float volume) override;
    void applyReserve(int n) override { Mix_ReserveChannels(n); }
    void collectFinished(std::vector<Finished>& out) override;
    size_t decodedBytes() const override;

    bool startStream(int channel, const Sound& sound, int loops, double fadeInMs, uint64_t generation);
    bool streams(int channel) const { return channel == streamChannel_.load(); }
    void endStream();
    void applyStreamVolume() const { Mix_VolumeMusic(toSdlVolume(volumes_[streamChannel_] * volumes_[0])); }

    // SDL_mixer's finished callbacks have no user data and run on the audio thread (or inside
    // Mix_HaltChannel and Mix_HaltMusic): they only note the channel and its play's generation in the open
    // mixer's queue.
    static void onChannelFinished(int sdlChannel);
    static void onStreamFinished();
    static std::mutex& queueMutex() {
        static std::mutex m;
        return m;
    }
    static SdlMixer* open_;  // guarded by queueMutex()

    double bytesPerMs_;
    std::unique_ptr<std::atomic<uint64_t>[]> generations_;  // per SDL channel, read by the audio thread
    std::vector<Finished> queue_;                           // guarded by queueMutex()
    // Per SDL channel, the chunk its current play holds, so that a long sound is freed when its play ends.
    struct Playing {
        std::shared_ptr<Mix_Chunk> chunk;
        uint64_t generation = 0;
    };
    std::vector<Playing> playing_ = std::vector<Playing>(channelCount());
    size_t keptBytes_ = 0;
    // The game channel whose sound streams (0 for none) and its play's generation, read by the audio thread.
    std::atomic<int> streamChannel_{0};
    std::atomic<uint64_t> streamGeneration_{0};
    std::unique_ptr<Mix_Music, void (*)(Mix_Music*)> stream_{nullptr, Mix_FreeMusic};
    // The volumes the game set: the music stream has one of its own, which the master volume does not touch.
    std::vector<float> volumes_ = std::vector<float>(channelCount() + 1, 1.0f);  // [0] is the master's
};

SdlMixer* SdlMixer::open_ = nullptr;

std::unique_ptr<Mixer> SdlMixer::open(int channels) {
    {
        std::lock_guard lock(queueMutex());
        if (open_) {
            std::fprintf(stderr, "audio: the sound device is already in use; this mixer plays silently\n");
            return nullptr;
        }
    }
    // The drivers' own complaints while SDL looks for a device stay quiet: the one line below says it all.
    enum class Device { opened, noDriver, notOpened };
    const Device device = [] {
        const QuietLibraries quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Device::noDriver;
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);  // a missing decoder only shows when a file of its kind loads
        return Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkSamples) == 0
                   ? Device::opened
                   : Device::notOpened;
    }();
    if (device == Device::noDriver) {
        std::fprintf(stderr, "audio: no sound device (%s); sounds play silently\n", SDL_GetError());
        return nullptr;
    }
    if (device == Device::notOpened) {
        std::fprintf(stderr, "audio: cannot open the sound device (%s); sounds play silently\n",
                     Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int frequency = 0, outputChannels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &outputChannels);
    double bytesPerMs = frequency * outputChannels * (SDL_AUDIO_BITSIZE(format) / 8) / 1000.0;
    std::unique_ptr<SdlMixer> mixer(new SdlMixer(channels, bytesPerMs));
    Mix_AllocateChannels(mixer->channelCount());
    {
        std::lock_guard lock(queueMutex());
        open_ = mixer.get();
    }
    Mix_ChannelFinished(&SdlMixer::onChannelFinished);
    Mix_HookMusicFinished(&SdlMixer::onStreamFinished);
    return mixer;
}

SdlMixer::~SdlMixer() {
    Mix_ChannelFinished(nullptr);  // takes the audio lock: no callback runs past this point
    Mix_HookMusicFinished(nullptr);
    {
        std::lock_guard lock(queueMutex());
        open_ = nullptr;
    }
    Mix_HaltMusic();
    stream_.reset();
    Mix_HaltChannel(-1);
    playing_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMixer::onChannelFinished(int sdlChannel) {
    std::lock_guard lock(queueMutex());
    if (!open_ || sdlChannel < 0 || sdlChannel >= open_->channelCount()) return;
    open_->queue_.push_back({sdlChannel + 1, open_->generations_[sdlChannel].load()});
}

void SdlMixer::onStreamFinished() {
    std::lock_guard lock(queueMutex());
    if (!open_ || open_->streamChannel_.load() == 0) return;
    open_->queue_.push_back({open_->streamChannel_.load(), open_->streamGeneration_.load()});
}

void SdlMixer::collectFinished(std::vector<Finished>& out) {
    bool streamEnded = false;
    {
        std::lock_guard lock(queueMutex());
        out.insert(out.end(), queue_.begin(), queue_.end());
        for (const Finished& f : queue_) {
            if (streams(f.channel) && streamGeneration_.load() == f.generation) streamEnded = true;
            Playing& p = playing_[f.channel - 1];
            if (p.generation == f.generation) p = {};
        }
        queue_.clear();
    }
    if (streamEnded) endStream();
}

void SdlMixer::endStream() {
    // Halted before it is freed: freeing a stream that is fading out would wait for the fade's end.
    Mix_HaltMusic();
    stream_.reset();
    streamChannel_ = 0;
}

void SdlMixer::applyVolume(int channel, float volume) {
    volumes_[channel] = volume;
    if (channel == 0) {
        Mix_MasterVolume(toSdlVolume(volume));
    } else {
        Mix_Volume(channel - 1, toSdlVolume(volume));
    }
    if (streamChannel_ != 0 && (channel == 0 || streams(channel))) applyStreamVolume();
}

size_t SdlMixer::decodedBytes() const {
    size_t bytes = keptBytes_;
    std::vector<const Mix_Chunk*> counted;  // a long sound on two channels is decoded once
    for (const Playing& p : playing_)
        if (p.chunk && std::find(counted.begin(), counted.end(), p.chunk.get()) == counted.end()) {
            counted.push_back(p.chunk.get());
            bytes += p.chunk->alen;
        }
    return bytes;
}

SoundHandle SdlMixer::loadSound(const std::filesystem::path& file) {
    auto sound = std::make_shared<Sound>();
    sound->path = file;
    auto device = std::make_shared<DeviceSound>();
    std::error_code ec;
    std::optional<double> length;
    if (std::filesystem::file_size(file, ec) > kDecodeOnPlayFileBytes && !ec) length = soundLengthMs(file);
    if (length) {
        // The same length the headless mixer reads, so that both time the sound alike.
        sound->lengthMs = *length;
    } else {
        device->kept = decode(file);
        if (!device->kept) return nullptr;
        sound->lengthMs = device->kept->alen / bytesPerMs_;
        keptBytes_ += device->kept->alen;
    }
    sound->backendData = device;
    return sound;
}

bool SdlMixer::startChannel(int channel, const Sound& sound, int loops, double fadeInMs,
                            uint64_t generation) {
    auto* device = static_cast<DeviceSound*>(sound.backendData.get());
    std::shared_ptr<Mix_Chunk> chunk = device ? device->kept : nullptr;
    if (device && !chunk && streamChannel_ == 0 && startStream(channel, sound, loops, fadeInMs, generation))
        return true;
    if (device && !chunk) {
        chunk = device->playing.lock();
        if (!chunk) device->playing = chunk = decode(sound.path);
    }
    if (!chunk) {
        std::fprintf(stderr, "audio: %s was not loaded on the sound device\n", sound.path.string().c_str());
        return false;
    }
    int sdl = channel - 1;
    // The channel is free in our books; halting first makes sure no end of an earlier play can be
    // reported under the new generation.
    Mix_HaltChannel(sdl);
    generations_[sdl].store(generation);
    int played = fadeInMs > 0
                     ? Mix_FadeInChannel(sdl, chunk.get(), loops, std::max(1, int(std::lround(fadeInMs))))
                     : Mix_PlayChannel(sdl, chunk.get(), loops);
    if (played < 0) {
        std::fprintf(stderr, "audio: cannot play %s: %s\n", sound.path.string().c_str(), Mix_GetError());
        return false;
    }
    playing_[sdl] = {std::move(chunk), generation};
    return true;
}

bool SdlMixer::startStream(int channel, const Sound& sound, int loops, double fadeInMs, uint64_t generation) {
    stream_.reset(Mix_LoadMUS(sound.path.string().c_str()));
    if (!stream_) {
        std::fprintf(stderr, "audio: %s does not stream (%s); decoded whole\n", sound.path.string().c_str(),
                     Mix_GetError());
        return false;
    }
    streamGeneration_ = generation;
    streamChannel_ = channel;
    applyStreamVolume();
    // The stream counts passes where a channel counts repeats.
    int passes = loops < 0 ? -1 : loops + 1;
    int played = fadeInMs > 0
                     ? Mix_FadeInMusic(stream_.get(), passes, std::max(1, int(std::lround(fadeInMs))))
                     : Mix_PlayMusic(stream_.get(), passes);
    if (played < 0) {
        std::fprintf(stderr, "audio: cannot stream %s: %s\n", sound.path.string().c_str(), Mix_GetError());
        endStream();
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Mixer> createSdlMixer(int channels) {
    if (auto mixer = SdlMixer::open(channels)) return mixer;
    return Mixer::createHeadless(channels);
}

}  // namespace platform
