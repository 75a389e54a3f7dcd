// Sound effects and music that obey the player's settings.
#include "scripts/class/Function_sound.h"

#include "global.h"
#include "platform/runtime.h"

namespace Function {

namespace {
// Checks the player's settings before handing a sound to libAudio, then adjusts the volume of the
// channel it got. Both functions return that channel, or no value when nothing plays.
constexpr double kSilentSoundMs = 500;
constexpr double kMusicFadeInSeconds = 0.3;
}  // namespace

std::optional<int> playSound(platform::SoundHandle sound, const libAudio::PlayOptions& options, bool force) {
    game::Global& g = game::global();
    if (g.setting.isSound) {
        auto channel = libAudio::playAudio(std::move(sound), options, force);
        if (channel) libAudio::setVolume(channel, g.setting.volumeSound);
        return channel;
    }
    // Nobody waits on a sound without a callback, so only a callback needs the stand-in timer.
    if (!options.onComplete) return std::nullopt;
    // The callback and the channel are copied because options is only a reference and may be gone
    // when the timer fires. Keeping the handle in g.timer lets PlaygameScene::hide cancel the wait
    // with the level's other timers.
    g.timer.add(platform::Runtime::current().timers().after(
        kSilentSoundMs, [cb = options.onComplete, channel = options.channel, sound](platform::TimerEvent&) {
            cb(libAudio::AudioEvent{"audio", true, channel, sound});
        }));
    return std::nullopt;
}

std::optional<int> playMusic(platform::SoundHandle sound, std::optional<libAudio::PlayOptions> options,
                             bool force) {
    game::Global& g = game::global();
    if (!g.setting.isMusic) return std::nullopt;
    if (!options) options = libAudio::PlayOptions{.channel = kMusicChannel, .loops = -1, .onComplete = {}};
    auto channel = libAudio::playAudio(std::move(sound), *options, force);
    if (!channel) return std::nullopt;
    // The channel is silenced before the fade begins, so the music does not start at whatever
    // volume the channel had.
    libAudio::setVolume(channel, 0);
    libAudio::increaseVolume(channel, g.setting.volumeMusic, kMusicFadeInSeconds);
    return channel;
}

}  // namespace Function
