// The mixer on the default sound device through SDL_mixer (game channel n is SDL_mixer's channel n - 1).
#include "platform/sdl_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/sound_length.h"

namespace platform {
namespace {

constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kChunkSamples = 1024;
// Longer files (the music) are decoded only while a channel plays them: decoded, a minute of music takes ten
// megabytes that sit unused most of the time.
constexpr uintmax_t kDecodeOnPlayFileBytes = 256 * 1024;

// What the device keeps of a sound: the decoded chunk for good, or for a long sound only while it plays.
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
        Mix_HaltChannel(channel - 1);
        playing_[channel - 1] = {};
    }
    void pauseChannel(int channel) override { Mix_Pause(channel - 1); }
    void resumeChannel(int channel) override { Mix_Resume(channel - 1); }
    void fadeOutChannel(int channel, double ms) override {
        Mix_FadeOutChannel(channel - 1, std::max(1, int(std::lround(ms))));
    }
    void applyVolume(int channel, float volume) override {
        if (channel == 0) {
            Mix_MasterVolume(toSdlVolume(volume));
        } else {
            Mix_Volume(channel - 1, toSdlVolume(volume));
        }
    }
    void applyReserve(int n) override { Mix_ReserveChannels(n); }
    void collectFinished(std::vector<Finished>& out) override;
    size_t decodedBytes() const override;

    // SDL_mixer's finished callback has no user data and runs on the audio thread (or inside
    // Mix_HaltChannel): it only notes the channel and its play's generation in the open mixer's queue.
    static void onChannelFinished(int sdlChannel);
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
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: no sound device (%s); sounds play silently\n", SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);  // a missing decoder only shows when a file of its kind loads
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkSamples) != 0) {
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
    return mixer;
}

SdlMixer::~SdlMixer() {
    Mix_ChannelFinished(nullptr);  // takes the audio lock: no callback runs past this point
    {
        std::lock_guard lock(queueMutex());
        open_ = nullptr;
    }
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

void SdlMixer::collectFinished(std::vector<Finished>& out) {
    std::lock_guard lock(queueMutex());
    out.insert(out.end(), queue_.begin(), queue_.end());
    for (const Finished& f : queue_) {
        Playing& p = playing_[f.channel - 1];
        if (p.generation == f.generation) p = {};
    }
    queue_.clear();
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

}  // namespace

std::unique_ptr<Mixer> createSdlMixer(int channels) {
    if (auto mixer = SdlMixer::open(channels)) return mixer;
    return Mixer::createHeadless(channels);
}

}  // namespace platform
