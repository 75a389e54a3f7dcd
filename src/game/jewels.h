// Jewel sprites, the falling column, single jewels and the preview of the next two columns.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/random.h"
#include "platform/sprite.h"

namespace board {
class Board;
}

namespace jewels {

// The sequences every jewel sprite knows: "anim", "clear", "explosion", "special", "effect_break_1".."6".
const std::vector<platform::SpriteSequence>& jewelSequences();

// One jewel sprite in the board's jewelLayer.
class Jewel : public platform::Sprite {
  public:
    Jewel();
    int value = 0, row = 0, col = 0;
    bool moved = false;  // set by gravity while it hands the sprite down a column
    // Takes the look of the value's kind (jewel_kind) and stores the value.
    void setKind(int value);
    // Plays the break animation of the colour (1..6) in front of the other jewels and removes itself when
    // it ends.
    void playBreak(int colour);
};

// A preview column: three still jewels of jewelSheet, centred on the group's origin.
class Preview : public platform::Group {
  public:
    std::array<int, 3> colours{};  // colours of places 1..3 (index 0 = top)
};
// Takes the source's colours, or three uniform colours 1..5 drawn from `random` (the device's stream
// when none) without a source.
std::shared_ptr<Preview> newPreview(const Preview* source = nullptr, platform::Random* random = nullptr);

// The falling column: three jewels standing in one board column, top first, from `row` down.
class FallingColumn {
  public:
    static constexpr int kLength = 3;
    std::array<std::shared_ptr<Jewel>, kLength> jewels;  // 0 = top; emptied by writeToBoard
    int row = 1, col = 5;                                // the board cell of the top jewel
    bool clearing = false;                               // the bonus column of clearing jewels

    // Whether every jewel of the column has an empty cell on that side.
    bool canMoveLeft() const;
    bool canMoveRight() const;
    bool canMoveDown() const;
    // Moves the column's place one cell where it can, without touching the sprites; true when it moved.
    bool shiftLeft();
    bool shiftRight();
    bool shiftDown();
    // Puts the sprites on the cells of the column's place; those in the entry rows stay invisible.
    void placeJewels();
    void moveLeft();
    void moveRight();
    bool moveDown();
    // Turns the jewels one place down: the bottom one goes to the top.
    void rotate();
    // Hands the jewels to the board's cells under them.
    void writeToBoard();
    // Gives all three jewels the value's kind.
    void setKind(int value);
    // The board's jewel right under the column, or nullptr over an empty cell or the floor.
    std::shared_ptr<Jewel> jewelBelow();
    std::shared_ptr<Jewel> bottomJewel();

  private:
    friend std::unique_ptr<FallingColumn> newFallingColumn(board::Board& board, const Preview& colours,
                                                           bool clearing);
    bool canShift(int rows, int cols) const;
    std::weak_ptr<board::Board> board_;
};

// A column at the top of board column 5 with the preview's colours, or of clearing jewels.
std::unique_ptr<FallingColumn> newFallingColumn(board::Board& board, const Preview& colours, bool clearing);
// A single jewel at a cell's centre, opaque, with setKind applied; the caller hangs it on the cell.
std::shared_ptr<Jewel> newJewel(board::Board& board, int value, int row, int col);

// The clipping preview window, 151 x 240; children are placed relative to its centre. The controller
// places it.
class PreviewWindow : public platform::Container {
  public:
    PreviewWindow();
    std::shared_ptr<platform::Image> frameBack, frameFront;
    std::shared_ptr<Preview> afterNextPreview, nextPreview;
    std::shared_ptr<platform::Clock> clock;  // keeps the slides' time; the runtime's when none
    std::shared_ptr<platform::Random> random;  // the new columns' colours; the device's stream when none
    // Drops the next column, moves the one after next up and makes a new one after next.
    void advance(bool instant);
    // Takes every column away and makes the next two afresh, at once (a new play's first columns).
    void refill();
};

}  // namespace jewels
