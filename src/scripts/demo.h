// An engine demo scene: every kind of display object, animations, timers, touches and keys.
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerDemo(platform::Runtime& rt);

}  // namespace scripts
