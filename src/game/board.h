// The board: its cells, drawing layers, line search, clearing passes, gravity and effects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/display_helpers.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/random.h"
#include "game/jewels.h"

namespace board {

struct Cell {
    int value = 0;
    std::shared_ptr<jewels::Jewel> jewel;  // the sprite of a non-empty cell
    float x = 0, y = 0;  // centre, in the board's frame
    int row = 0, col = 0;
};

// A clearing pass's jewels and where the points show.
struct ScoreEvent {
    int jewelCount = 0;
    float x = 0, y = 0;  // on screen
};

// Every callback is optional.
struct Callbacks {
    std::function<void(int depth)> onChainEnd;
    // onScore as a pass starts, onCleared once its jewels are gone and the board has settled.
    std::function<void(const ScoreEvent&)> onScore, onCleared;
};

struct SearchResult {
    std::vector<std::pair<int, int>> cells;  // (row, col), in match-list order
    bool explosive = false;                  // a line ran through an exploding jewel
};

// What breaks a list of cells, which decides the effect that goes with it.
enum class BreakKind { plainPass, explosivePass, colourClear };

using Values = std::array<std::array<int, 9>, 12>;  // [row-1][col-1]

// The search of one pass over bare values, so that a planner can try moves on copies.
SearchResult search(const Values& values);

class Board : public platform::Group {
  public:
    const int rowCount = 12, columnCount = 9, cellWidth = 70, cellHeight = 70;

    Board();
    // The cell at (row, col), 1-based, or nullptr off the board: there is no cell to write to there.
    Cell* cell(int row, int col);
    const Cell* cell(int row, int col) const;
    bool isInside(int row, int col) const;
    // Drawing layers, back to front: effects behind the jewels, the jewels, effects in front of them and
    // the game-over curtain.
    std::shared_ptr<platform::Group> backEffectLayer, jewelLayer, frontEffectLayer, curtainLayer;

    // Takes over the landed column's jewels (no column: nothing happens).
    void placeColumn(jewels::FallingColumn* column);
    // Changes the value of a cell on the board, not its sprite.
    void setCellValue(int value, int row, int col);
    SearchResult search() const;  // one pass's search; the board is unchanged
    Values values() const;

    // One clearing pass and, through its continuation, the rest of the chain.
    void clearLines(Callbacks cb, std::optional<int> depth = {}, std::optional<int> carried = {});
    // Blinks, spins and breaks the jewels of the list, empties their cells, then calls onDone.
    // (effectX, effectY): where a colour clear's effect shows, in the board's frame.
    void breakCells(std::vector<std::pair<int, int>> cells, float effectX, float effectY, BreakKind kind,
                    int carried, std::function<void()> onDone);
    void applyGravity(std::function<void()> onDone);  // at once
    // Every jewel of the value: the colour bomb's clear at (row, col), and the bonus column's clear, whose
    // lightning strikes from the column's bottom cell (row, col).
    void clearColourWithBomb(int value, int row, int col, Callbacks cb);
    void clearColourWithLightning(int value, int row, int col, Callbacks cb);
    // The game-over curtain: built over the visible rows, invisible, then drawn row by row.
    void buildGameOverCurtain();
    void runGameOverCurtain(std::function<void()> onDone);
    void breakAllJewels();
    // The board's timers, animations and jewel sprites run on its own clock: pause freezes all of them,
    // those that start during the pause included; stop cancels them and leaves the clock running.
    void pause();
    void resume();
    void stop();
    void clearEffects();
    void destroy();

    const display_helpers::TimerCollection& timers() const { return timers_; }
    const std::shared_ptr<platform::Clock>& clock() const { return clock_; }
    // A level play puts the board on its own stepped clock and its own random stream, before the first
    // jewel is made. Without them the board follows the runtime and draws from the device's stream.
    void useClock(std::shared_ptr<platform::Clock> clock) { clock_ = std::move(clock); }
    void useRandom(std::shared_ptr<platform::Random> random) { random_ = std::move(random); }
    // The stream every draw of the board's rules comes from (a colour bomb's break colour).
    platform::Random& random();

  private:
    using CellList = std::vector<std::pair<int, int>>;
    // Continuations hold the board weakly and the chain's epoch: stop and destroy end a chain for good.
    struct Guard {
        std::weak_ptr<Board> board;
        uint64_t epoch = 0;
        std::shared_ptr<Board> lock() const;
    };
    Guard guard();
    ScoreEvent eventAt(int row, int col, int n) const;
    // Blinks every jewel of the list with the kind's particle effect, then calls onDone with that effect.
    void blink(const CellList& cells, BreakKind kind, float effectX, float effectY,
               std::function<void(std::shared_ptr<platform::DisplayObject>)> onDone);
    // Switches the jewel to its break (removing itself at the end) and empties its cell.
    void breakJewel(const std::shared_ptr<jewels::Jewel>& jewel, int row, int col);
    std::shared_ptr<platform::DisplayObject> startEmitter(platform::Group* layer, const char* file, float x,
                                                          float y, float alpha);
    void afterColourClear(const ScoreEvent& event, const Callbacks& cb);
    // A one-shot delay on the board's clock.
    platform::TimerHandle after(double ms, std::function<void()> fn);

    std::array<Cell, 108> cells_;
    std::shared_ptr<platform::Clock> clock_;
    std::shared_ptr<platform::Random> random_;
    display_helpers::TimerCollection timers_;
    uint64_t epoch_ = 0;
};

// FNV-1a 64 over the cells' values, row 1 first, each value as 4 bytes, least significant first: two
// boards with the same jewels in the same places have the same digest.
uint64_t boardDigest(const Board& board);

// x, y: centre of the board image; the board group goes to (x, y - 105).
std::shared_ptr<Board> create(platform::Group* parent, float x, float y);

}  // namespace board
