// The board lab's landing: one column dropped through the real play controller on a headless runtime.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/board.h"

namespace lab {

struct LandCase {
    board::Values board{};
    std::array<int, 3> column{};  // top, middle, bottom; unused for the clearing column
    bool clearing = false;
    int col = 5;
    int combo = 0;
    int target = 1'000'000'000;
    int cleared = 0;
    uint32_t seed = 1;
};

struct ScoreEvent {
    int jewelCount = 0, points = 0, combo = 0;
};

struct LandResult {
    std::string error;  // empty when the landing ran
    std::vector<ScoreEvent> events;
    int64_t score = 0;
    int cleared = 0;
    board::Values board{};
    bool bonus = false;
    std::string ended = "none";  // "none", "win" or "gameover"
};

// Runs until the next column spawns (the result is taken at that moment) or the level ends.
LandResult runLanding(const LandCase& c);

}  // namespace lab
