// Loads the game modules, in their fixed order, once the application exists.
#pragma once

namespace preload {

// language, jewel sheets, level catalogue, saved state, dialogs, blink, lightning, jewels, board, play: the
// jewel sprite sheets and sequences and the level catalogue are built here, before the first level.
void loadGameModules();

}  // namespace preload
