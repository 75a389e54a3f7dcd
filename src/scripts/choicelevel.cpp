// The level select "scripts.choicelevel".
#include "scripts/choicelevel.h"

namespace scripts {

void registerChoicelevel(platform::Runtime&) {}

}  // namespace scripts
