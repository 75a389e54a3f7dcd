// The level select "scripts.choicelevel".
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerChoicelevel(platform::Runtime& rt);

}  // namespace scripts
