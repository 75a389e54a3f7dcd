// The level catalogue (worlds, levels, targets and star scores) and the rules that turn a level play
// into progress: stars, records, unlocking, the next level and where the level select opens.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace level_catalogue {

struct Level {
    int id = 0;                     // running number across the whole catalogue, from 1
    int idWorld = 0;                // the world's number, from 1
    int idLevel = 0;                // the level's number within its world, from 1
    int target = 0;                 // jewels to clear in one play to win
    std::array<int64_t, 3> starScores{};  // scores for one, two and three stars, ascending
};

struct World {
    int starsToOpen = 0;  // stars over worlds 1..this one that open it
    std::vector<Level> levels;
};

// The player's progress, shaped like the catalogue: one record per world, one per level in it. The members
// are named as the saved file's keys.
struct LevelProgress {
    int idWorld = 0, idLevel = 0;
    bool isActive = false;                            // the level can be played
    int star = 0;                                     // best stars earned, 0 to 3
    int64_t score = 0;                                // best score
    nlohmann::json extra = nlohmann::json::object();  // members the game does not know, written back as read
    bool operator==(const LevelProgress&) const = default;
};

struct WorldProgress {
    bool isActive = false;  // the world is open
    std::vector<LevelProgress> level;
    nlohmann::json extra = nlohmann::json::object();
    bool operator==(const WorldProgress&) const = default;
};

using Progress = std::vector<WorldProgress>;

// The progress of the running game (progress of global).
Progress& progress();
// The record of a world / level (both from 1), or nullptr when the progress has none.
WorldProgress* worldProgress(int world);
LevelProgress* levelProgress(int world, int level);

// The saved file's form: a list of world objects, each with its list of level objects.
nlohmann::json toJson(const Progress& progress);
// Reads that form; a member that is missing or of another type takes the record's default.
Progress fromJson(const nlohmann::json& list);

// The catalogue, built once; never changes.
const std::vector<World>& worlds();
// Every level in catalogue order (the sum of all worlds' level counts).
int totalLevels();
// The catalogue record of level `level` of world `world` (both from 1), or nullptr.
const Level* find(int world, int level);
// The level count of every world in order, as the saved progress is shaped.
std::vector<int> shape();

// Stars earned by a won play's score: every threshold is "greater than or equal".
int starsFor(const Level& level, int64_t score);

// Sum of the recorded stars over worlds 1..world of the progress (progress of global).
int starSum(int world);
// Opens `world` (and its level 1) when its starsToOpen is reached by starSum(world). True if it is open.
bool openWorldIfEarned(int world);

// Records a win of (world, level) with `score` in the progress, in the documented order: best stars,
// best score (strictly higher), the next level of the world opened, the unlock test of the next world.
// Does not save and does not touch TotalScores. Returns the stars earned.
int recordWin(int world, int level, int64_t score);
// True for the last level of the last world.
bool isLastLevel(int world, int level);

// Where "next" goes after a win: the next level of the world, else level 1 of the next world when its
// star sum is reached; none when the next world is locked (or there is none).
struct Position {
    int world = 1, level = 1;
};
std::optional<Position> nextLevel(int world, int level);

// The level select's start position: World / Level of global when set, else the last of the unbroken
// run of open worlds, and in it the last of the unbroken run of open levels. page = ceil(level / 8).
struct StartPosition {
    int world = 1, level = 1, page = 1;
};
StartPosition startPosition();

}  // namespace level_catalogue
