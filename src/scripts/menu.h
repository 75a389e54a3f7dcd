// The main menu "scripts.menu".
#pragma once

#include "platform/runtime.h"

namespace scripts {

void registerMenu(platform::Runtime& rt);

}  // namespace scripts
