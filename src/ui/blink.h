// The blink shared by the board's clears.
#pragma once

#include <functional>
#include <memory>

#include "platform/animation.h"
#include "platform/display.h"

namespace blink {

// Cancels the object's animations, then sets its opacity to 0, 1, 0, 1, 0, 1, one step every 80 ms, and
// calls onDone after the sixth, on the given animations' time. Nothing for a missing or removed object.
void fadeThree(platform::Animations& animations, const std::shared_ptr<platform::DisplayObject>& object,
               std::function<void()> onDone);

}  // namespace blink
