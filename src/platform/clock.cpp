// Clocks that can stop their own timers, animations and sprites as a whole.
#include "platform/clock.h"

namespace platform {

Clock::Clock(const double& runtimeNow) : runtimeNow_(&runtimeNow), now_(runtimeNow) {}

Clock::Clock(StepLength length) : stepMs_(length.ms), now_(0) {}

Clock::~Clock() {
    // Nobody can see them any more: drop their callbacks without calling anyone back.
    timers_.cancelAll();
    animations_.dropAll();
}

void Clock::pause() {
    if (paused_) return;
    follow();
    paused_ = true;
    if (runtimeNow_) pausedAt_ = *runtimeNow_;
}

void Clock::resume() {
    if (!paused_) return;
    paused_ = false;
    if (runtimeNow_) pausedFor_ += *runtimeNow_ - pausedAt_;
    follow();
}

void Clock::follow() {
    if (!paused_ && runtimeNow_) now_ = *runtimeNow_ - pausedFor_;
}

void Clock::fireTimers() {
    if (!paused_) timers_.fire();
}

void Clock::updateAnimations() {
    if (!paused_) animations_.update();
}

void Clock::advanceStep() {
    if (paused_ || !isStepped()) return;
    ++steps_;
    // Multiplied, never summed: the time of a step is the same whatever came before it.
    now_ = static_cast<double>(steps_) * stepMs_;
}

void Clock::step() {
    if (paused_ || !isStepped()) return;
    advanceStep();
    fireTimers();
    updateAnimations();
}

void Clock::restart() {
    if (!isStepped()) return;
    timers_.cancelAll();
    animations_.cancelAll();
    steps_ = 0;
    now_ = 0;
}

}  // namespace platform
