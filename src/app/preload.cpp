// Loads the game modules.
#include "app/preload.h"

#include "game/jewel_sheets.h"
#include "game/level_catalogue.h"
#include "game/jewels.h"

namespace preload {

void loadGameModules() {
    // Built now, not at first use, so the first level starts without a stall.
    jewel_sheets::jewelSheet();
    jewel_sheets::colourBombSheet();
    for (int i = 1; i <= 6; ++i) jewel_sheets::breakSheet(i);
    level_catalogue::worlds();
    jewels::jewelSequences();
}

}  // namespace preload
