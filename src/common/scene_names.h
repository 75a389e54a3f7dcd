// The names the screens are known by to the scene manager. A screen's kName is its name here; the modules
// below the screens, which must not include a screen, open one by these.
#pragma once

namespace scene_names {

inline constexpr const char* kLoading = "loading";
inline constexpr const char* kMenu = "menu";
inline constexpr const char* kLevelSelect = "level_select";
inline constexpr const char* kPlay = "play";
inline constexpr const char* kLeaderboard = "leaderboard";
inline constexpr const char* kKeySetup = "key_setup";
inline constexpr const char* kCredits = "credits";

}  // namespace scene_names
