// Loads the game modules.
#include "scripts/require.h"

namespace scripts {

void loadGameModules() {}

}  // namespace scripts
