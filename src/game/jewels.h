// Jewel sprites, the falling column, single jewels and the preview of the next two columns.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sprite.h"

namespace board {
class Board;
}

namespace jewels {

// The sequences every jewel sprite knows: "anim", "clear", "explosion", "special", "effect_break_1".."6".
const std::vector<platform::SpriteSequence>& jewelSequences();

// One jewel sprite in the board's group_tiles.
class Jewel : public platform::Sprite {
  public:
    Jewel();
    int value = 0, row = 0, col = 0;
    bool moved = false;  // set by gravity while it hands the sprite down a column
    // Takes the look of the value's kind (jewel_kind) and stores the value.
    void setType(int value);
    // Plays the break animation of colour c (1..6) in front of the other jewels and removes itself when
    // it ends.
    void playBreak(int c);
};

// A preview column: three still jewels of sheet_tiles, centred on the group's origin.
class Preview : public platform::Group {
  public:
    std::array<int, 3> arrStatus{};  // colours of places 1..3 (index 0 = top)
};
// Re-seeds the runtime's random generator with the time since start, then takes the source's colours,
// or three uniform colours 1..5 without a source.
std::shared_ptr<Preview> newNext(const Preview* source = nullptr);

// The falling column.
class Column {
  public:
    std::array<std::shared_ptr<Jewel>, 3> tiles;  // 0 = top; emptied by setValueToGrid
    int row = 1, col = 5, m = 3, n = 1;
    bool isClear = false;

    int checkLeft() const;
    int checkRight() const;
    int checkDown() const;
    int shiftLeft();
    int shiftRight();
    int shiftDown();
    void setPosition();
    void moveLeft();
    void moveRight();
    bool moveDown();
    void change();
    void setValueToGrid();
    void setTypeTiles(int value);
    bool getClear() const { return isClear; }
    void setClear(std::optional<bool> flag) {
        if (flag) isClear = *flag;
    }
    std::shared_ptr<Jewel> getTilesBelow();
    std::shared_ptr<Jewel> getTilesLast();

  private:
    friend std::unique_ptr<Column> create(board::Board& board, const Preview& next, bool clearing);
    bool canMove(int dr, int dc) const;
    std::weak_ptr<board::Board> board_;
};

std::unique_ptr<Column> create(board::Board& board, const Preview& next, bool clearing);
// A single jewel at a cell's centre, opaque, with setType applied; the caller hangs it on the cell.
std::shared_ptr<Jewel> newOneTiles(board::Board& board, int value, int row, int col);

// The clipping preview window, 151 x 240; children are placed relative to its centre. The controller
// places it.
class PreviewWindow : public platform::Container {
  public:
    PreviewWindow();
    std::shared_ptr<platform::Image> frameBack, frameFront;
    std::shared_ptr<Preview> tiles_next1, tiles_next2;  // after next, next
    std::shared_ptr<platform::Clock> clock;             // keeps the slides' time; the runtime's when none
    // Drops the next column, moves the one after next up and makes a new one after next.
    void newTilesNext(bool instant);
};

}  // namespace jewels
