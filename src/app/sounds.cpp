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

// The match is exact and case-sensitive: any other platform string, an empty one included, gets
// ".mp3".
SoundTable soundTableFor(const std::string& platformName) {
    return {.names = {"click",       "eat",         "change",       "collide", "electro_explode", "laser_lp",
                      "laser_start", "boost_boost", "unlock_build", "move",    "crack",           "gameover",
                      "star1",       "star2",       "star3",        "count",   "count_complete",  "click2",
                      "select",      "menu",        "ingame1"},
            .extension = platformName == "WinPhone" ? ".ogg" : ".mp3",
            .loaded = {}};
}

bool loadGameSounds() {
    // Bound by reference so that the loaded sounds land in the application's own table, the one
    // sound() searches later.
    SoundTable& table = game::application().soundTable;
    return sound_channels::loadSounds(table.names, table.extension, table.loaded);
}

platform::SoundHandle sound(const std::string& name) {
    const SoundTable& table = game::application().soundTable;
    // The name list is checked before the loaded map so that a misspelling is told apart from a
    // load failure: "eat" before loading gives a quiet null, while "eats" is reported.
    if (std::find(table.names.begin(), table.names.end(), name) == table.names.end()) {
        std::fprintf(stderr, "no sound is named \"%s\"\n", name.c_str());
        if (GEMFALL_SIMULATOR) std::abort();
        return nullptr;
    }
    const auto it = table.loaded.find(name);
    return it == table.loaded.end() ? nullptr : it->second;
}

std::optional<int> playSound(platform::SoundHandle sound, const sound_channels::PlayOptions& options, bool force) {
    const player_settings::Settings& settings = game::application().playerSettings;
    if (settings.isSound) {
        // Moving the handle is fine here because this branch returns before the silent path below
        // copies it.
        auto channel = sound_channels::playAudio(std::move(sound), options, force);
        if (channel) sound_channels::setVolume(channel, settings.volumeSound);
        return channel;
    }
    // Nobody waits on a sound without a callback, so only a callback needs the stand-in timer.
    if (!options.onComplete) return std::nullopt;
    // The callback, channel and sound are copied because options is a reference, often to a
    // temporary that is gone when the timer fires. The event carries the requested channel, as no
    // channel was really taken.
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
    // The name is looked up before the sound setting is read, so an unknown name is reported even
    // with sound off. The empty callback means that no timer starts in that case.
    return playSound(sound(name), {.channel = channel, .loops = 0, .onComplete = {}}, replace);
}

std::optional<int> playMusic(platform::SoundHandle sound, std::optional<sound_channels::PlayOptions> options,
                             bool force) {
    const player_settings::Settings& settings = game::application().playerSettings;
    // Unlike playSound, this drops the completion callback when music is off, so nothing may wait
    // on it.
    if (!settings.isMusic) return std::nullopt;
    // The defaults replace missing options as a whole. A caller passing its own must also set
    // loops to -1 if the music is to repeat.
    if (!options)
        options = sound_channels::PlayOptions{.channel = sound_channels::channel::music, .loops = -1, .onComplete = {}};
    auto channel = sound_channels::playAudio(std::move(sound), *options, force);
    if (!channel) return std::nullopt;
    // Silence has to come before the fade, or the music would be heard at the channel's earlier
    // volume first.
    sound_channels::setVolume(channel, 0);
    sound_channels::increaseVolume(channel, settings.volumeMusic, kMusicFadeInSeconds);
    return channel;
}

}  // namespace sounds
