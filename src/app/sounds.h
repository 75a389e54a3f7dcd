// Sound effects and music that obey the player's settings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/sound_channels.h"

namespace sounds {

// The game's sounds: their names, the files' extension on this platform and the sounds once loaded.
struct SoundTable {
    std::vector<std::string> names;
    std::string extension;
    std::map<std::string, platform::SoundHandle> loaded;
};
// The table of a platform (".ogg" files on WinPhone, ".mp3" everywhere else), nothing loaded yet.
SoundTable soundTableFor(const std::string& platformName);

// Loads every sound of the application's table (sound_channels::loadSounds). True when all loaded.
bool loadGameSounds();

// The loaded sound of that name; null when it is known but did not load. A name the game does not know is a
// mistake in the code: developer builds stop on it with a message, release builds log it and play nothing.
platform::SoundHandle sound(const std::string& name);

// With sound on, plays as sound_channels::playAudio does and sets the channel to the sound volume. With sound
// off nothing plays, but a completion callback still comes 500 ms later (completed = true) so that callers
// waiting for the sound go on; that wait is a timer of the current screen, cancelled when it hides.
std::optional<int> playSound(platform::SoundHandle sound, const sound_channels::PlayOptions& options = {},
                             bool force = false);
// The common case: the named sound once on its channel (sound_channels::channel), replacing what plays there or
// yielding to it.
std::optional<int> playSound(const std::string& name, int channel, bool replace);

// With music on, plays (by default on channel 1, looping, restarting what is there) and fades the channel
// in from silence to the music volume over 0.3 s. With music off, nothing.
std::optional<int> playMusic(platform::SoundHandle sound,
                             std::optional<sound_channels::PlayOptions> options = std::nullopt, bool force = true);

}  // namespace sounds
