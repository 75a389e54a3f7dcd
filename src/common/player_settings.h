// The player's settings record, as "setting.sys" holds it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace player_settings {

// The loudest the music and the sounds play; also where a fresh record starts.
inline constexpr double kMusicVolumeMax = 0.7;
inline constexpr double kSoundVolumeMax = 1;

// Members the game does not know are kept in `extra` and written back unchanged.
struct Settings {
    bool isMusic = true;
    double volumeMusic = kMusicVolumeMax;
    bool isSound = true;
    double volumeSound = kSoundVolumeMax;
    std::string language = "en";
    bool isVibrate = true;
    bool isGamepad = true;
    nlohmann::json extra = nlohmann::json::object();
};

}  // namespace player_settings
