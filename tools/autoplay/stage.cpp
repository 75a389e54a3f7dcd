// A level play without the scenes: the start-up's loads and a board filled from values.
#include "autoplay/autoplay.h"
#include "global.h"
#include "libraries/keyController.h"
#include "libraries/libAudio.h"
#include "libraries/libFunction.h"
#include "scripts/backdrop.h"
#include "scripts/class/Function.h"
#include "scripts/class/tiles_view.h"
#include "scripts/require.h"

namespace autoplay {

void loadForPlay() {
    game::Application& a = game::application();
    libFunction::Scale s = libFunction::getScale();
    a._dxScale = s.rx;
    a._dyScale = s.ry;
    a._dScale = s.d;
    scripts::loadGameModules();
    Function::loadGameSounds();
    Function::load_data_state();
    game::Global& g = game::global();
    keyController::setupKey(g.key_controller);
    // This check follows setupKey, so a mapping already set up is kept and the defaults are filled
    // in only without one.
    if (!keyController::getStageSetup()) keyController::setKeyDefault(g.key_controller);
    backdrop::build();
}

// Zeros are skipped, not written, so a jewel already in such a cell would stay: the board must
// start empty. It may be no larger than the 12 by 9 values.
void fillBoard(grid_view::Board& board, const Values& values) {
    for (int r = 1; r <= board.max_row; ++r)
        for (int c = 1; c <= board.max_col; ++c) {
            int v = values[r - 1][c - 1];
            if (v == 0) continue;
            auto jewel = tiles_view::newOneTiles(board, v, r, c);
            if (jewel) jewel->alpha = r > game::Global::MAX_TILES_ROW ? 1.f : 0.f;
            grid_view::Cell& cell = *board.cell(r, c);
            // The value is stored even when no sprite came back, in which case the cell's sprite
            // pointer is null.
            cell.value = v;
            cell.tiles = jewel;
        }
}

}  // namespace autoplay
