// Timers in virtual time: one-shot, repeating n times or forever; cancel, pause, resume.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display.h"

namespace platform {

struct TimerState;
class TimerHandle;

struct TimerEvent {
    int count = 0;  // how many times this timer has fired, this time included
    TimerHandle* source = nullptr;
};

// A handle to a timer; copies refer to the same timer. An empty handle does nothing.
class TimerHandle {
  public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<TimerState> s) : state_(std::move(s)) {}
    void cancel();
    void pause();
    void resume();
    // A one-shot timer that has fired, or a repeating timer that has done all its iterations.
    bool isExpired() const;
    bool isCancelled() const;
    bool isPaused() const;
    bool isActive() const { return state_ && !isExpired() && !isCancelled(); }
    explicit operator bool() const { return state_ != nullptr; }
    bool operator==(const TimerHandle& o) const { return state_ == o.state_; }

  private:
    std::shared_ptr<TimerState> state_;
};

using TimerCallback = std::function<void(TimerEvent&)>;

class TimerService {
  public:
    explicit TimerService(const double& now) : now_(now) {}

    // A timer fires at most once a frame, in the first frame whose time reaches its due time, and keeps its
    // schedule when it repeats. With an owner, the timer ends quietly once the owner leaves the display tree.
    // `after` fires once; `every` fires `times` times, or forever when `times` is 0 or less.
    TimerHandle after(double delayMs, TimerCallback fn, ObjectRef owner = {});
    TimerHandle every(double periodMs, TimerCallback fn, int times = 0, ObjectRef owner = {});

    void fire();
    void cancelAll();
    size_t count() const;

  private:
    const double& now_;
    std::vector<std::shared_ptr<TimerState>> timers_;
    uint64_t nextSeq_ = 0;
    std::vector<std::shared_ptr<TimerState>> due_;
};

}  // namespace platform
