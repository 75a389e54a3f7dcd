// The application as the entry module and the tools start it.
#pragma once

#include "platform/runtime.h"

namespace app {

// Registers the scenes and opens the first one.
void startApplication(platform::Runtime& rt);

// Sets the world and level that the play scene opens; the tools use it to jump straight into a level.
void setPlayPosition(int world, int level);

}  // namespace app
