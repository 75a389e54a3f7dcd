// Helpers every screen uses: cancelling, pausing and resuming timers and animations, removing display
// objects, the touch and tap listener pair, and the screen-shape correction factors.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/timers.h"

namespace display_helpers {

// Timer handles kept together so that a screen can cancel, pause or resume all of them at once: some under
// list indices (counted from 1, in the order they were added), some under names.
class TimerCollection {
  public:
    // Stores the handle under the next free list index and returns that index; an empty handle is not stored
    // and gives 0.
    size_t add(platform::TimerHandle handle);
    // Stores the handle under the name, replacing what was there; an empty handle clears the name, so the
    // result of cancelTimer can be stored back as it is.
    void set(const std::string& name, platform::TimerHandle handle);
    // The handle under the name, or an empty handle.
    platform::TimerHandle get(const std::string& name) const;
    // How many handles the collection holds, under indices and names together.
    size_t size() const { return list_.size() + named_.size(); }
    bool empty() const { return size() == 0; }

    // Calls fn with a copy of every handle, under any key.
    template <class F>
    void each(F&& fn) const {
        for (const auto& h : list_) fn(platform::TimerHandle(h));
        for (const auto& [name, h] : named_) fn(platform::TimerHandle(h));
    }

  private:
    std::vector<platform::TimerHandle> list_;
    std::map<std::string, platform::TimerHandle> named_;
};

// Each remover returns the value the caller stores back into the field that held the handle, so the field
// ends up empty: `dialog.timer = display_helpers::cancelTimer(dialog.timer);`.
platform::TimerHandle cancelTimer(platform::TimerHandle timer);
// Both skip an empty handle and a timer that has already run out.
void pauseTimer(platform::TimerHandle timer);
void resumeTimer(platform::TimerHandle timer);

// Cancels every handle of the collection. The collection itself keeps its handles (now cancelled); the
// result is a fresh empty collection to store in its place.
TimerCollection cancelTimers(const TimerCollection& timers);
// A missing collection (nullptr) is ignored; cancelTimers then gives no collection at all.
std::optional<TimerCollection> cancelTimers(const TimerCollection* timers);
void pauseTimers(const TimerCollection& timers);
void pauseTimers(const TimerCollection* timers);
void resumeTimers(const TimerCollection& timers);
void resumeTimers(const TimerCollection* timers);

platform::AnimationHandle cancelAnimation(platform::AnimationHandle transition);

// Fades the object in, keeps it `stayMs`, fades it out again; onFadeOut runs as the fade-out starts. Any
// running animation of the object is cancelled first. Both fades carry the tag, so that the screen that
// shows them can stop them.
void flash(const std::shared_ptr<platform::DisplayObject>& object, double fadeMs, double stayMs,
           const std::string& tag, std::function<void()> onFadeOut);

// Takes a live object out of the display tree, children included, and gives back an empty pointer. An
// object that is missing or already removed is handed back unchanged.
template <class T>
std::shared_ptr<T> removeObject(std::shared_ptr<T> object) {
    if (!object || object->isRemoved()) return object;
    object->remove();
    return nullptr;
}

// Puts the listener in the target's slot for the event (its table listener) unless the target is missing
// or removed, the listener is empty, or the slot already holds one: the first listener stays in force.
// The listener gets the event with `target` set to the object.
void claimListener(const std::string& eventName, const std::shared_ptr<platform::DisplayObject>& target,
                   platform::Listener listener);
// Clears the target's slot for the event, so that a later claimListener can attach a new listener.
void releaseListener(const std::string& eventName, const std::shared_ptr<platform::DisplayObject>& target);

// Correction factors that keep artwork in proportion when the content is stretched more along one axis:
// each axis's content scale over the larger of the two (one of rx, ry is 1), and d = 1 - min(rx, ry).
struct AspectCorrection {
    float rx = 1, ry = 1, d = 0;
};
AspectCorrection aspectCorrection();

}  // namespace display_helpers
