// The shared backdrop behind every screen and the pointer cursor's picture. Until they are built these
// calls stand in their places in the start-up and do nothing.
#pragma once

#include <string>

namespace backdrop {

void build();                                 // the backdrop (invisible) and the cursor
void setEmitter(const std::string& dataFile);  // its particle effect, e.g. "data/efbg3.json"
void startCloudDrift();
void setOpacity(float alpha);

}  // namespace backdrop
