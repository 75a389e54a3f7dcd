// Clocks that can stop their own timers, animations and sprites as a whole.
#include "platform/clock.h"

namespace platform {

Clock::Clock(const double& runtimeNow) : runtimeNow_(runtimeNow), now_(runtimeNow) {}

Clock::~Clock() {
    // Nobody can see them any more: drop their callbacks without calling anyone back.
    timers_.cancelAll();
    animations_.dropAll();
}

void Clock::pause() {
    if (paused_) return;
    follow();
    paused_ = true;
    pausedAt_ = runtimeNow_;
}

void Clock::resume() {
    if (!paused_) return;
    paused_ = false;
    pausedFor_ += runtimeNow_ - pausedAt_;
    follow();
}

void Clock::follow() {
    if (!paused_) now_ = runtimeNow_ - pausedFor_;
}

void Clock::fireTimers() {
    if (!paused_) timers_.fire();
}

void Clock::updateAnimations() {
    if (!paused_) animations_.update();
}

}  // namespace platform
