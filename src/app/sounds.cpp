// Sound effects and music that obey the player's settings.
#include "app/sounds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "platform/runtime.h"
#include "screens/screen.h"

namespace sounds {

namespace {
constexpr double kSilentSoundMs = 500;
constexpr double kMusicFadeInSeconds = 0.3;
}  // namespace

bool loadGameSounds() {
    game::Global& g = game::global();
    return sound_channels::loadSounds(g.list_audio, g.ext_audio, g.audio);
}

platform::SoundHandle sound(const std::string& name) {
    const game::Global& g = game::global();
    if (std::find(g.list_audio.begin(), g.list_audio.end(), name) == g.list_audio.end()) {
        std::fprintf(stderr, "no sound is named \"%s\"\n", name.c_str());
        if (GEMFALL_SIMULATOR) std::abort();
        return nullptr;
    }
    const auto it = g.audio.find(name);
    return it == g.audio.end() ? nullptr : it->second;
}

std::optional<int> playSound(platform::SoundHandle sound, const sound_channels::PlayOptions& options, bool force) {
    game::Global& g = game::global();
    if (g.setting.isSound) {
        auto channel = sound_channels::playAudio(std::move(sound), options, force);
        if (channel) sound_channels::setVolume(channel, g.setting.volumeSound);
        return channel;
    }
    // Nobody waits on a sound without a callback, so only a callback needs the stand-in timer.
    if (!options.onComplete) return std::nullopt;
    auto wait = [cb = options.onComplete, channel = options.channel, sound](platform::TimerEvent&) {
        cb(sound_channels::AudioEvent{"audio", true, channel, sound});
    };
    if (screens::GameScene* screen = screens::GameScene::current())
        screen->after(kSilentSoundMs, std::move(wait));
    else
        platform::Runtime::current().timers().after(kSilentSoundMs, std::move(wait));
    return std::nullopt;
}

std::optional<int> playSound(const std::string& name, int channel, bool replace) {
    return playSound(sound(name), {.channel = channel, .loops = 0, .onComplete = {}}, replace);
}

std::optional<int> playMusic(platform::SoundHandle sound, std::optional<sound_channels::PlayOptions> options,
                             bool force) {
    game::Global& g = game::global();
    if (!g.setting.isMusic) return std::nullopt;
    if (!options)
        options = sound_channels::PlayOptions{.channel = sound_channels::channel::music, .loops = -1, .onComplete = {}};
    auto channel = sound_channels::playAudio(std::move(sound), *options, force);
    if (!channel) return std::nullopt;
    sound_channels::setVolume(channel, 0);
    sound_channels::increaseVolume(channel, g.setting.volumeMusic, kMusicFadeInSeconds);
    return channel;
}

}  // namespace sounds
