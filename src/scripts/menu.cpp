// The main menu "scripts.menu".
#include "scripts/menu.h"

namespace scripts {

void registerMenu(platform::Runtime&) {}

}  // namespace scripts
