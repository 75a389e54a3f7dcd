// The key setup screen "scripts.setupkey".
#include "scripts/setupkey.h"

namespace scripts {

void registerSetupkey(platform::Runtime&) {}

}  // namespace scripts
