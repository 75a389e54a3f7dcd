// Sound effects and music that obey the player's settings.
#pragma once

#include <optional>

#include "libraries/libAudio.h"

namespace Function {

constexpr int kMusicChannel = 1;  // where the music plays, and what pauses with the game

// With sound on, plays as libAudio::playAudio does and sets the channel to the sound volume. With sound
// off nothing plays, but a completion callback still comes 500 ms later (completed = true) so that callers
// waiting for the sound go on; that wait is a scene timer, cancelled by a scene change.
std::optional<int> playSound(platform::SoundHandle sound, const libAudio::PlayOptions& options = {},
                             bool force = false);

// With music on, plays (by default on channel 1, looping, restarting what is there) and fades the channel
// in from silence to the music volume over 0.3 s. With music off, nothing.
std::optional<int> playMusic(platform::SoundHandle sound,
                             std::optional<libAudio::PlayOptions> options = std::nullopt, bool force = true);

}  // namespace Function
