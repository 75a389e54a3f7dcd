// The play scene "scripts.playgame", host of the level play controller.
#include "scripts/playgame.h"

namespace scripts {

void registerPlaygame(platform::Runtime&) {}

}  // namespace scripts
