// The jewel sprite sheets: the colours, the colour bomb and the six break animations.
#pragma once

#include <memory>

#include "platform/sprite.h"

namespace jewel_sheets {

// Five colours and the clearing jewel, 70 x 70 each.
std::shared_ptr<const platform::FrameSheet> jewelSheet();
// The colour bomb's animation, 70 x 70.
std::shared_ptr<const platform::FrameSheet> colourBombSheet();
// Break animation of colour i (1..6, 6 = clearing jewel), 150 x 150; nullptr outside 1..6.
std::shared_ptr<const platform::FrameSheet> breakSheet(int i);

}  // namespace jewel_sheets
