// Clocks: time of their own for a set of timers, animations and sprites, stopped and started as a whole.
#pragma once

#include <memory>

#include "platform/animation.h"
#include "platform/timers.h"

namespace platform {

// A clock follows the runtime's time, less the time it spent paused. Its timers and animations run on
// that time: while it is paused none of them advances, including those made during the pause, which
// start counting when it resumes. The runtime fires a clock's timers right after its own, and updates
// its animations right after its own. Make one with Runtime::newClock; it lives as long as its holders.
class Clock {
  public:
    explicit Clock(const double& runtimeNow);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    double now() const { return now_; }
    TimerService& timers() { return timers_; }
    Animations& animations() { return animations_; }

    void pause();
    void resume();
    bool isPaused() const { return paused_; }

  private:
    friend class Runtime;
    // The runtime's frame: brings the clock's time up to its own, fires the clock's due timers, advances
    // its animations. A paused clock does nothing.
    void follow();
    void fireTimers();
    void updateAnimations();

    const double& runtimeNow_;
    double now_;
    double pausedFor_ = 0;  // runtime time spent paused so far
    double pausedAt_ = 0;
    bool paused_ = false;
    TimerService timers_{now_};
    Animations animations_{now_};
};

}  // namespace platform
