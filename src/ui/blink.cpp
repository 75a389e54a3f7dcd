// The blink: six opacity steps 80 ms apart, tagged so that leaving a scene cancels them.
#include "ui/blink.h"

#include "platform/animation.h"

namespace blink {

namespace {
constexpr double kStepMs = 80;
constexpr int kSteps = 6;
}  // namespace

void fadeThree(platform::Animations& animations, const std::shared_ptr<platform::DisplayObject>& object,
               std::function<void()> onDone) {
    if (!object || object->isRemoved()) return;
    animations.cancel(object.get());
    // All steps are scheduled from now, so the blink keeps its 480 ms whatever the frame rate.
    for (int k = 0; k < kSteps; ++k) {
        platform::Tween tw;
        tw.alpha = (k % 2 == 0) ? 0.f : 1.f;
        tw.time = 0;
        tw.delay = kStepMs * (k + 1);
        tw.tag = "tran1";
        if (k == kSteps - 1 && onDone) tw.onComplete = std::move(onDone);
        animations.animate(object, std::move(tw));
    }
}

}  // namespace blink
