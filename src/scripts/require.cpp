// Loads the game modules.
#include "scripts/require.h"

#include "scripts/class/image_object.h"
#include "scripts/class/levelData.h"
#include "scripts/class/tiles_view.h"

namespace scripts {

void loadGameModules() {
    // Built now, not at first use, so the first level starts without a stall.
    image_object::sheet_tiles();
    image_object::sheet_tiles_special();
    for (int i = 1; i <= 6; ++i) image_object::sheet_break_tiles(i);
    levelData::worlds();
    tiles_view::jewelSequences();
}

}  // namespace scripts
