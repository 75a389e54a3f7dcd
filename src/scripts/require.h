// Loads the game modules, in their fixed order, once the shared state exists.
#pragma once

namespace scripts {

// language, image_object, levelData, Function, Box, effect, lightning, tiles_view, grid_view, game: the
// modules that build sprite sheets and sequences (image_object, tiles_view) do so here. Until the level
// play modules exist, there is nothing to build.
void loadGameModules();

}  // namespace scripts
