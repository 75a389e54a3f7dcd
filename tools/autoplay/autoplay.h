// The greedy player: plans where each falling column should land on a copy of the board's values, and
// steers the real game's column there with the mapped keys.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "game/board.h"

namespace platform {
class Runtime;
class DisplayObject;
}  // namespace platform
namespace game {
class PlayController;
}

namespace autoplay {

using Values = board::Values;   // [row - 1][col - 1]
using Column = std::array<int, 3>;  // top, middle, bottom

// What one landing does to a copy of the values, by the game's rules of clearing, special jewels and
// gravity (a colour the game would draw at random is taken as 1).
struct Landing {
    Values after{};
    int cleared = 0;        // jewels cleared by the landing and its whole chain
    int passes = 0;         // scoring passes, colour clears included
    bool overflow = false;  // an ordinary column came to rest entirely in the entry rows: game over
};

// Drops the column into board column `col` from rows fromRow..fromRow+2 and resolves everything after.
Landing land(const Values& values, const Column& column, int col, bool clearing = false, int fromRow = 1);

// The column after `cycles` presses of select (top, middle, bottom = a, b, c becomes c, a, b each time).
Column cycled(Column column, int cycles);

struct Plan {
    int col = 5;
    int cycles = 0;
    Landing landing;
    double score = 0;
};

// The best placement: every board column the column can reach sideways from (row, col), with 0 to 2
// cycles; the most jewels cleared first, then a low, even stack with equal jewels side by side.
Plan plan(const Values& values, const Column& column, int row = 1, int col = 5, bool clearing = false);

// The level play controller on the stage, if a play is shown.
game::PlayController* findPlayController(platform::Runtime& rt);

// Steers the controller's falling column with raw key events, one key change per frame. It does nothing
// while no column accepts moves (dialogs up, pause, a chain resolving, the level over).
class Player {
  public:
    // Queues this frame's key event, if any; call it once before each frame.
    void frame(platform::Runtime& rt);
    // Releases any key still held (a player that stops must not leave the down key's repeat running).
    void release(platform::Runtime& rt);

  private:
    struct Steer {
        int spawn = 0;  // the controller's spawn count when the plan was made: one plan per column
        int col = 5;
        Column order{};  // the jewels' order the column is cycled to
    };
    game::PlayController* controller(platform::Runtime& rt);

    std::optional<Steer> steer_;
    std::string held_;                             // the raw key down at the moment, or empty
    std::weak_ptr<platform::DisplayObject>
        controller_;  // the controller found last, while it stays on the stage
};

// Runs `ms` of virtual time with a player at the keys.
void play(platform::Runtime& rt, double ms);

// ---- a level play without the scenes, for the lab and the benchmarks ----

// What the start-up scene loads before a level can be played: the scales, the game modules, the sounds,
// the saved records, the key mapping (the default one when none was saved) and the backdrop. Needs a
// runtime and an application.
void loadForPlay();
// Puts jewels on an empty board, each with its sprite; those in the entry rows are invisible, as the game
// keeps them.
void fillBoard(board::Board& board, const Values& values);

}  // namespace autoplay
