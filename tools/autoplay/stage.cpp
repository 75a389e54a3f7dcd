// A level play without the scenes: the start-up's loads and a board filled from values.
#include "autoplay/autoplay.h"
#include "app/application.h"
#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "common/display_helpers.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/jewels.h"
#include "app/preload.h"

namespace autoplay {

// The caller must already have constructed a game::Application, as runLanding and record do,
// because game::application() is used from the first line on.
void loadForPlay() {
    game::Application& a = game::application();
    display_helpers::AspectCorrection s = display_helpers::aspectCorrection();
    a.widthCorrection = s.rx;
    a.heightCorrection = s.ry;
    a.shapeCorrection = s.d;
    preload::loadGameModules();
    sounds::loadGameSounds();
    saved_state::loadSavedState();
    game::Global& g = game::global();
    key_controller::installKeys(g.key_controller);
    // A mapping that isMappingUsable rejects gives way to the default keys, so the automatic
    // player has keys to press.
    if (!key_controller::isMappingUsable()) key_controller::useDefaultKeys(g.key_controller);
    backdrop::build();
}

// Values count from 0 and board cells from 1, so values[0][0] goes to cell(1, 1).
void fillBoard(board::Board& board, const Values& values) {
    for (int r = 1; r <= board.rowCount; ++r)
        for (int c = 1; c <= board.columnCount; ++c) {
            int v = values[r - 1][c - 1];
            // A zero leaves its cell as it is instead of emptying it.
            if (v == 0) continue;
            auto jewel = jewels::newJewel(board, v, r, c);
            // Jewels in rows up to MAX_TILES_ROW start fully transparent, those below it opaque.
            if (jewel) jewel->alpha = r > game::Global::MAX_TILES_ROW ? 1.f : 0.f;
            board::Cell& cell = *board.cell(r, c);
            cell.value = v;
            cell.jewel = jewel;
        }
}

}  // namespace autoplay
