// Thin wrappers over the engine's channel mixer: play on a given or any free channel, pause, resume, stop,
// volume and stepped volume fades, plus loading the game's sounds at start-up.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/timers.h"

namespace sound_channels {

// What a play's completion callback receives, whether the mixer ended the sound or sound is switched off.
struct AudioEvent {
    std::string name = "audio";
    bool completed = false;      // false when the sound was stopped before its end
    std::optional<int> channel;  // the channel played on (with sound off: the channel asked for, if any)
    platform::SoundHandle handle;
};
using CompletionCallback = std::function<void(const AudioEvent&)>;

struct PlayOptions {
    std::optional<int> channel;  // none: any free channel above the reserved ones
    int loops = 0;               // 0 plays once, n plays n + 1 times, -1 loops until stopped
    CompletionCallback onComplete;
};

// Channels 1 to 20 are kept for the game's recurring sounds, so that a play without a channel never
// takes one of them.
constexpr int kReservedChannels = 20;

// The fixed channels of the game's recurring sounds; every caller names its channel from here.
namespace channel {
inline constexpr int music = 1;           // "menu", "ingame1"
inline constexpr int click = 2;           // "click", "click2"
inline constexpr int change = 3;          // the falling column cycles its jewels
inline constexpr int eat = 4;             // jewels cleared
inline constexpr int collide = 5;         // the falling column lands
inline constexpr int countComplete = 10;  // the end of the result dialog's stars count
inline constexpr int move = 12;           // the falling column shifts sideways
inline constexpr int crack = 13;          // jewels break
inline constexpr int explode = 15;        // an explosion jewel breaks
inline constexpr int effect = 18;         // the level's end, a special jewel on its way, the key cursor
}  // namespace channel

// Reserves the game's channels, then loads every named sound from "audio/" + name + extension into
// `sounds`. A sound that fails to load is stored as a null handle (it is then simply not heard). True when
// every sound loaded.
bool loadSounds(const std::vector<std::string>& names, const std::string& extension,
                std::map<std::string, platform::SoundHandle>& sounds);

// Returns the channel used, or nothing when nothing played. With a channel and force, the channel's sound
// is stopped first; with a channel and no force, a busy (playing or paused) channel plays nothing.
std::optional<int> playAudio(platform::SoundHandle sound, const PlayOptions& options = {},
                             bool force = false);

// Without a channel: every channel.
void stopAudio(std::optional<int> channel = std::nullopt);

struct PauseResult {
    int paused = 0;  // how many channels were paused
    bool wasPlaying = false;
};
struct ResumeResult {
    int resumed = 0;  // how many channels were resumed
    bool wasPaused = false;
};
// Only a playing channel is paused and only a paused one resumed; without a channel, all of them.
PauseResult pauseAudio(std::optional<int> channel = std::nullopt);
ResumeResult resumeAudio(std::optional<int> channel = std::nullopt);

// Does nothing unless both are given; the volume is clamped to 0..1.
void setVolume(std::optional<int> channel, std::optional<double> volume);

// Fades step by step, one step each 10 ms (seconds x 100 steps), then calls the callback. A fade-out
// starts from the channel's volume when it is asked for and ends at 0 without stopping the channel: the
// caller stops it in the callback. Without a channel nothing happens and the handle is empty.
platform::TimerHandle increaseVolume(std::optional<int> channel, double target = 1, double seconds = 0.3,
                                     std::function<void()> callback = {});
platform::TimerHandle decreaseVolume(std::optional<int> channel, double seconds = 0.3,
                                     std::function<void()> callback = {});

}  // namespace sound_channels
