// The start-up scene "scripts.load": loads the shared state, modules, sounds and saved data, then opens the
// first screen.
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerLoad(platform::Runtime& rt);

}  // namespace scripts
