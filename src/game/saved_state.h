// The saved records (settings, game data, level progress) and the small helpers many screens share:
// zero-padded numbers and the key-focus step between buttons.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "game/level_catalogue.h"

namespace saved_state {

// The settings as their file holds them: the known members over the unknown ones kept in `extra`.
nlohmann::json settingToJson(const game::Setting& setting);
// Copies every member of a record over the settings. A known member of the wrong type is skipped, so the
// setting keeps the value it had; volumes are kept within 0 to 1; unknown members go to `extra`.
void mergeSetting(game::Setting& setting, const nlohmann::json& record);

// A new default progress, shaped like the catalogue unless a shape is given (the level count of each
// world): world 1 and its level 1 open, everything else closed, no stars, no scores.
level_catalogue::Progress defaultProgress();
level_catalogue::Progress defaultProgress(const std::vector<int>& shape);
// Fits saved progress to the catalogue: surplus worlds and levels are dropped, missing ones are added
// closed, saved records keep their flags, stars and scores. Unreadable parts are rebuilt as in the default
// progress; a value that is no list at all gives the default progress.
level_catalogue::Progress fitSavedProgress(const nlohmann::json& saved, const std::vector<int>& shape);

// The start-up load: reads the three files into the shared state, fits the progress to the catalogue's
// shape (or the one given) and writes all three back, so the first start creates them.
void loadSavedState();
void loadSavedState(const std::vector<int>& shape);

// Each save writes its whole file; false when it could not be written (the state in memory stays).
bool saveAll();  // settings, game data, then the progress of the shared state
bool saveSettings();
bool saveGameData();
bool saveProgress(const level_catalogue::Progress* list);  // no list: nothing is written

void resetSettings();  // every setting but isGamepad (and unknown members) back to its default
void resetGameData();

// The reset of data the player confirms: default progress, settings and game data, then all three saved.
// The key mapping and isGamepad are left as they are.
bool resetSavedData();
bool resetSavedData(const std::vector<int>& shape);

// The number's decimal text, left-padded with "0" to width; never cut. Empty when either is missing.
std::string formatNumber(std::optional<int64_t> number, std::optional<int> width);

// The next button index (1 to count) after a key step in direction ("next", anything else is previous);
// clamp stops at the ends instead of wrapping. While the key cursor is hidden the index stays: the first
// key press only shows the cursor.
int stepButtonIndex(int current, int count, std::string_view direction, bool clamp = false);

}  // namespace saved_state
