// Clocks: time of their own for a set of timers, animations and sprites, stopped and started as a whole.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/animation.h"
#include "platform/timers.h"

namespace platform {

// A clock follows the runtime's time, less the time it spent paused. Its timers and animations run on
// that time: while it is paused none of them advances, including those made during the pause, which
// start counting when it resumes. The runtime fires a clock's timers right after its own, and updates
// its animations right after its own. Make one with Runtime::newClock; it lives as long as its holders.
//
// A stepped clock (Runtime::newSteppedClock) is left alone by the runtime: its time moves only when its
// owner calls step(), one step length at a time, and is always exactly steps() x the step length, however
// the steps were spread over the runtime's frames. A level play runs on stepped clocks, so that the same
// inputs on the same steps give the same play at any frame rate.
class Clock {
  public:
    explicit Clock(const double& runtimeNow);
    // A stepped clock whose steps are `length.ms` long.
    struct StepLength {
        double ms;
    };
    explicit Clock(StepLength length);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    double now() const { return now_; }
    TimerService& timers() { return timers_; }
    Animations& animations() { return animations_; }

    void pause();
    void resume();
    bool isPaused() const { return paused_; }

    bool isStepped() const { return stepMs_ > 0; }
    // A stepped clock's step: unless paused, its time moves on by one step, then its due timers fire and
    // its animations advance. Does nothing on a clock that follows the runtime. An owner that has work of
    // its own in the step (input that starts timers at the step's time) calls the three parts in turn.
    void step();
    void advanceStep();
    void fireTimers();
    void updateAnimations();
    int64_t steps() const { return steps_; }
    // A stepped clock starts again at time 0, its timers and animations cancelled.
    void restart();

  private:
    friend class Runtime;
    // The runtime's frame: brings the clock's time up to its own, fires the clock's due timers, advances
    // its animations. A paused clock does nothing.
    void follow();

    const double* runtimeNow_ = nullptr;  // none on a stepped clock
    double stepMs_ = 0;
    int64_t steps_ = 0;
    double now_;
    double pausedFor_ = 0;  // runtime time spent paused so far
    double pausedAt_ = 0;
    bool paused_ = false;
    TimerService timers_{now_};
    Animations animations_{now_};
};

}  // namespace platform
