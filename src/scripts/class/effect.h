// The blink shared by the board's clears.
#pragma once

#include <functional>
#include <memory>

#include "platform/display.h"

namespace effect {

// Cancels the object's animations, then sets its opacity to 0, 1, 0, 1, 0, 1, one step every 80 ms, and
// calls onDone after the sixth. Nothing for a missing or removed object.
void fadeThree(const std::shared_ptr<platform::DisplayObject>& object, std::function<void()> onDone);

}  // namespace effect
