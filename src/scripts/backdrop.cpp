// Stand-ins for the shared backdrop until it is built.
#include "scripts/backdrop.h"

namespace backdrop {

void build() {}
void setEmitter(const std::string&) {}
void startCloudDrift() {}
void setOpacity(float) {}

}  // namespace backdrop
