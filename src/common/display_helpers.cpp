// Timer, animation, object and listener helpers.
#include "common/display_helpers.h"

#include <algorithm>

#include "platform/runtime.h"

namespace display_helpers {

using platform::AnimationHandle;
using platform::TimerHandle;

// The index is the list's size after the append: the first handle gets 1, the second 2. Nothing
// removes list entries, so an index stays valid and 0 can only mean that nothing was stored.
size_t TimerCollection::add(TimerHandle handle) {
    if (!handle) return 0;
    list_.push_back(std::move(handle));
    return list_.size();
}

void TimerCollection::set(const std::string& name, TimerHandle handle) {
    if (handle) {
        named_[name] = std::move(handle);
    } else {
        named_.erase(name);
    }
}

TimerHandle TimerCollection::get(const std::string& name) const {
    auto it = named_.find(name);
    return it == named_.end() ? TimerHandle{} : it->second;
}

TimerHandle cancelTimer(TimerHandle timer) {
    if (timer) timer.cancel();
    return {};
}

void pauseTimer(TimerHandle timer) {
    if (timer && !timer.isExpired()) timer.pause();
}

void resumeTimer(TimerHandle timer) {
    if (timer && !timer.isExpired()) timer.resume();
}

TimerCollection cancelTimers(const TimerCollection& timers) {
    // each() hands out copies, yet cancelling one stops the stored timer too, since copies of a
    // handle refer to the same timer. That is why a const collection is enough here.
    timers.each([](TimerHandle h) { cancelTimer(std::move(h)); });
    return {};
}

std::optional<TimerCollection> cancelTimers(const TimerCollection* timers) {
    if (!timers) return std::nullopt;
    return cancelTimers(*timers);
}

void pauseTimers(const TimerCollection& timers) {
    // pauseTimer does its own checks, so empty or expired handles in the collection need no
    // filtering first.
    timers.each(pauseTimer);
}

void pauseTimers(const TimerCollection* timers) {
    if (timers) pauseTimers(*timers);
}

void resumeTimers(const TimerCollection& timers) {
    timers.each(resumeTimer);
}

void resumeTimers(const TimerCollection* timers) {
    if (timers) resumeTimers(*timers);
}

AnimationHandle cancelAnimation(AnimationHandle transition) {
    if (transition) transition.cancel();
    return {};
}

void claimListener(const std::string& eventName, const std::shared_ptr<platform::DisplayObject>& target,
                   platform::Listener listener) {
    if (!target || target->isRemoved() || !listener || target->hasTableListener(eventName)) return;
    target->setTableListener(eventName, std::move(listener));
}

void releaseListener(const std::string& eventName, const std::shared_ptr<platform::DisplayObject>& target) {
    // Removal from the display tree is not checked here, unlike in claimListener, so a removed
    // object can still have its slot cleared.
    if (!target || !target->hasTableListener(eventName)) return;
    target->clearTableListener(eventName);
}

AspectCorrection aspectCorrection() {
    const platform::Runtime& rt = platform::Runtime::current();
    float cx = rt.unitsPerPixelX(), cy = rt.unitsPerPixelY();
    // Dividing by the larger scale means art is only ever shrunk along one axis. With cx = 0.5 and
    // cy = 0.4, m is 0.5, rx is 1, ry is 0.8 and d is 0.2.
    float m = std::max(cx, cy);
    if (!(m > 0)) return {};  // no usable scale yet: nothing to correct
    float rx = cx / m, ry = cy / m;
    return {rx, ry, 1 - std::min(rx, ry)};
}

void flash(const std::shared_ptr<platform::DisplayObject>& object, double fadeMs, double stayMs,
           const std::string& tag, std::function<void()> onFadeOut) {
    if (!object) return;
    auto& tr = platform::Runtime::current().animations();
    tr.cancel(object.get());
    // Only the end value is given, so the fade starts from the object's present alpha. The caller
    // has to make it transparent beforehand, or no fade-in is seen.
    platform::Tween in;
    in.alpha = 1;
    in.time = fadeMs;
    in.tag = tag;
    // A weak pointer keeps the pending callback from holding the object alive. If the object is
    // gone when the fade-in ends, there is no fade-out and onFadeOut does not run.
    std::weak_ptr<platform::DisplayObject> weak = object;
    in.onComplete = [weak, fadeMs, stayMs, tag, onFadeOut = std::move(onFadeOut)] {
        auto target = weak.lock();
        if (!target) return;
        // The fade-out is created only once the fade-in has completed, so the stay counts from
        // full opacity. With fadeMs 200 and stayMs 1000, it starts at 1200 ms and ends at 1400 ms.
        platform::Tween out;
        out.alpha = 0;
        out.time = fadeMs;
        out.delay = stayMs;
        out.tag = tag;
        out.onStart = onFadeOut;
        platform::Runtime::current().animations().animate(target, out);
    };
    tr.animate(object, in);
}

}  // namespace display_helpers
