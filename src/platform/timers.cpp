// Timers in virtual time.
#include "platform/timers.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kEpsilon = 1e-6;
}

struct TimerState {
    const double* now = nullptr;
    double due = 0;
    double period = 0;
    int iterations = 1;  // <= 0: forever
    int count = 0;
    uint64_t seq = 0;
    bool cancelled = false;
    bool expired = false;
    bool paused = false;
    double remaining = 0;  // while paused
    bool hasOwner = false;
    ObjectRef owner;
    std::shared_ptr<TimerCallback> fn;  // shared so a repeating timer's call never copies the callback
};

void TimerHandle::cancel() {
    if (!state_ || state_->expired) return;
    state_->cancelled = true;
    state_->fn = nullptr;  // callbacks may hold the objects they act on
}

void TimerHandle::pause() {
    if (!isActive() || state_->paused) return;
    state_->paused = true;
    state_->remaining = std::max(0.0, state_->due - *state_->now);
}

void TimerHandle::resume() {
    if (!isActive() || !state_->paused) return;
    state_->paused = false;
    state_->due = *state_->now + state_->remaining;
}

bool TimerHandle::isExpired() const {
    return state_ && state_->expired;
}
bool TimerHandle::isCancelled() const {
    return state_ && state_->cancelled;
}
bool TimerHandle::isPaused() const {
    return state_ && state_->paused;
}

// A timer whose owner has left the tree ends quietly, without a last call.
static bool ownerGone(TimerState& t) {
    auto o = t.owner.lock();
    if (o && !o->isRemoved()) return false;
    t.cancelled = true;
    t.fn = nullptr;
    return true;
}

TimerHandle TimerService::after(double delayMs, TimerCallback fn, ObjectRef owner) {
    return every(delayMs, std::move(fn), 1, std::move(owner));
}

TimerHandle TimerService::every(double periodMs, TimerCallback fn, int iterations, ObjectRef owner) {
    auto s = std::make_shared<TimerState>();
    s->now = &now_;
    s->period = std::max(0.0, periodMs);
    s->due = now_ + s->period;
    s->iterations = iterations;
    s->seq = nextSeq_++;
    s->hasOwner = !owner.expired();
    s->owner = std::move(owner);
    if (fn) s->fn = std::make_shared<TimerCallback>(std::move(fn));
    timers_.push_back(s);
    return TimerHandle(s);
}

void TimerService::fire() {
    due_.clear();
    for (auto& t : timers_) {
        if (t->cancelled || t->expired || t->paused) continue;
        if (t->hasOwner && ownerGone(*t)) continue;
        if (t->due <= now_ + kEpsilon) due_.push_back(t);
    }
    // Usually already in order: timers are kept in creation order and many share a due time.
    auto earlier = [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->seq < b->seq;
    };
    if (!std::is_sorted(due_.begin(), due_.end(), earlier)) std::sort(due_.begin(), due_.end(), earlier);
    for (auto& t : due_) {
        // An earlier callback in this frame may have cancelled or paused this one, or removed its owner.
        if (t->cancelled || t->paused || t->expired) continue;
        if (t->hasOwner && ownerGone(*t)) continue;
        ++t->count;
        bool last = t->iterations > 0 && t->count >= t->iterations;
        if (last) {
            t->expired = true;
        } else {
            t->due += t->period;
        }
        TimerHandle handle(t);
        TimerEvent e{t->count, &handle};
        std::shared_ptr<TimerCallback> fn = last ? std::move(t->fn) : t->fn;
        if (fn) (*fn)(e);
    }
    due_.clear();
    std::erase_if(timers_, [](auto& t) { return t->cancelled || t->expired; });
}

void TimerService::cancelAll() {
    for (auto& t : timers_) TimerHandle(t).cancel();
    timers_.clear();
}

size_t TimerService::count() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](auto& t) { return !t->cancelled && !t->expired; }));
}

}  // namespace platform
