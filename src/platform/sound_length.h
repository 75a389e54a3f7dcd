// Reads how long a sound file plays from its headers, without decoding it (MP3, WAV, Ogg Vorbis).
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The playing time in milliseconds, or nullopt (and one diagnostic line on stderr) when the file cannot be
// read or is not one of the formats above. For an MP3 with an encoder's Info/Xing header the length is the
// gapless one: the encoder's delay and padding are left out, as a gapless decoder does.
std::optional<double> soundLengthMs(const std::filesystem::path& file);

}  // namespace platform
