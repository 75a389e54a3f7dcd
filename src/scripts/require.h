// Loads the game modules, in their fixed order, once the shared state exists.
#pragma once

namespace scripts {

// language, image_object, levelData, Function, Box, effect, lightning, tiles_view, grid_view, game: the
// jewel sprite sheets and sequences and the level catalogue are built here, before the first level.
void loadGameModules();

}  // namespace scripts
