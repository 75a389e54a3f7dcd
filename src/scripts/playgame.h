// The play scene "scripts.playgame", host of the level play controller.
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerPlaygame(platform::Runtime& rt);

}  // namespace scripts
