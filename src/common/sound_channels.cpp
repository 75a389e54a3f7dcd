// The game's sound wrappers over the engine mixer.
#include "common/sound_channels.h"

#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/runtime.h"

namespace sound_channels {

namespace {

constexpr double kFadeStepMs = 10;

platform::Mixer& mixer() {
    return platform::Runtime::current().mixer();
}

// A channel the caller named: 0 or less would mean "all" or "any" to the mixer, which nobody asked for.
bool named(std::optional<int> channel) {
    // An empty optional fails as well, so callers may dereference the channel once this has
    // returned true.
    return channel && *channel >= 1;
}

// One timer of seconds x 100 ticks; tick k of n sets volumeAt(k, n). At least one tick, so the callback
// always comes from the timer and never from inside the call that asked for the fade.
platform::TimerHandle fade(int channel, double seconds, std::function<double(int, int)> volumeAt,
                           std::function<void()> callback) {
    // 0.3 seconds gives 300 / 10 = 30 ticks. 0.004 seconds rounds to 0 and is raised to 1, and
    // zero or negative seconds also give 1, so the final volume is set on that single tick.
    int steps = seconds > 0 ? std::max(1, int(std::lround(seconds * 1000 / kFadeStepMs))) : 1;
    return platform::Runtime::current().timers().every(
        kFadeStepMs,
        [=](platform::TimerEvent& e) {
            // The mixer is looked up again on each tick, and the lambda holds its own copies of
            // the channel, the volume function and the callback, because it runs after this call
            // has returned.
            mixer().setVolume(float(volumeAt(e.count, steps)), channel);
            // Runs after the last volume is set, so a callback that stops the channel does so at
            // the fade's end value.
            if (e.count == steps && callback) callback();
        },
        steps);
}

}  // namespace

bool loadSounds(const std::vector<std::string>& names, const std::string& extension,
                std::map<std::string, platform::SoundHandle>& sounds) {
    platform::Runtime& rt = platform::Runtime::current();
    rt.mixer().reserve(kReservedChannels);
    bool all = true;
    for (const std::string& name : names) {
        std::string file = "audio/" + name + extension;
        auto path = rt.files().path(file, platform::BaseDir::Resource);
        platform::SoundHandle sound = path ? rt.mixer().load(*path) : nullptr;
        if (!path) std::fprintf(stderr, "sound_channels: bad sound name %s\n", file.c_str());
        // Reads the handle before the next line moves it away. A failure only clears the flag; the
        // remaining names are still loaded.
        all = all && sound;
        sounds[name] = std::move(sound);
    }
    return all;
}

std::optional<int> playAudio(platform::SoundHandle sound, const PlayOptions& options, bool force) {
    if (!sound) return std::nullopt;
    // A given channel below 1 is refused here, while an absent one passes and becomes 0 below,
    // which lets the mixer pick.
    if (options.channel && !named(options.channel)) return std::nullopt;
    // The mixer never replaces a sound: a forced play makes room first.
    if (options.channel && force) mixer().stop(*options.channel);
    platform::PlayOptions play;
    play.channel = options.channel.value_or(0);
    play.loops = options.loops;
    if (options.onComplete) {
        // Copies the callback, since the options are only borrowed for this call and the sound
        // ends later.
        play.onComplete = [cb = options.onComplete](const platform::AudioCompletion& c) {
            cb(AudioEvent{"audio", c.completed, c.channel, c.handle});
        };
    }
    int channel = mixer().play(std::move(sound), std::move(play));
    if (channel == 0) return std::nullopt;
    return channel;
}

void stopAudio(std::optional<int> channel) {
    if (!channel) return mixer().stop(0);
    if (named(channel)) mixer().stop(*channel);
}

PauseResult pauseAudio(std::optional<int> channel) {
    platform::Mixer& m = mixer();
    PauseResult r;
    if (channel) {
        if (!named(channel) || !m.isChannelPlaying(*channel)) return r;
        m.pause(*channel);
        return {1, true};
    }
    // Counted before the pause, after which no channel would count as playing. With channels 1 and
    // 4 playing, paused is 2.
    for (int n = 1; n <= m.channelCount(); ++n) r.paused += m.isChannelPlaying(n);
    m.pause(0);
    r.wasPlaying = r.paused > 0;
    return r;
}

ResumeResult resumeAudio(std::optional<int> channel) {
    platform::Mixer& m = mixer();
    ResumeResult r;
    if (channel) {
        if (!named(channel) || !m.isChannelPaused(*channel)) return r;
        m.resume(*channel);
        return {1, true};
    }
    // The count has to precede the resume for the same reason as in pauseAudio.
    for (int n = 1; n <= m.channelCount(); ++n) r.resumed += m.isChannelPaused(n);
    m.resume(0);
    r.wasPaused = r.resumed > 0;
    return r;
}

void setVolume(std::optional<int> channel, std::optional<double> volume) {
    if (!named(channel) || !volume) return;
    mixer().setVolume(float(*volume), *channel);
}

platform::TimerHandle increaseVolume(std::optional<int> channel, double target, double seconds,
                                     std::function<void()> callback) {
    // With the empty handle no timer exists, so the callback is never called either.
    if (!named(channel)) return {};
    // Rises from near 0 whatever the channel's present volume: target 1 over 30 ticks sets 0.5 at
    // tick 15 and 1 at tick 30.
    return fade(
        *channel, seconds, [target](int k, int n) { return target * k / n; }, std::move(callback));
}

platform::TimerHandle decreaseVolume(std::optional<int> channel, double seconds,
                                     std::function<void()> callback) {
    if (!named(channel)) return {};
    double from = mixer().getVolume(*channel);
    // From 0.8 over 30 ticks, tick 15 sets 0.4. The last tick returns a literal 0, so rounding
    // can't leave a faint remainder.
    return fade(
        *channel, seconds, [from](int k, int n) { return k == n ? 0 : from - from * k / n; },
        std::move(callback));
}

}  // namespace sound_channels
