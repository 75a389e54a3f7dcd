// The key setup screen "scripts.setupkey".
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerSetupkey(platform::Runtime& rt);

}  // namespace scripts
