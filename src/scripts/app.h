// The entry module as the game and its tools start it: platform settings, the splash image, the routing of
// the back key and of application events, and the timer that opens the start-up scene.
#pragma once

#include "platform/runtime.h"

namespace app {

// Registers the scenes and runs the entry steps; the start-up scene opens 800 ms later.
void startApplication(platform::Runtime& rt);

// Creates the shared game state (the start-up scene's first step). It lives as long as the runtime.
void loadSharedState();

// Removes the splash image (the start-up scene does it as the first screen starts to show).
void removeSplash();

}  // namespace app
