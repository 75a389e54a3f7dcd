// Input delivery: touches are hit-tested front to back; keys and system events go to the runtime.
#include "platform/input.h"

#include <cmath>
#include <vector>

#include "platform/device.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace platform {

// Queue calls only append records, and deliver() later drains them in arrival order. Keys, text,
// wheel and system records become events for the runtime, while touches go to display objects: the
// one holding the touch's focus, otherwise the hit objects in turn until one handles the event or
// takes focus. A record per touch, made at "began" and erased at "ended" or "cancelled", carries
// the start point and focus between frames, so setFocus() has no effect outside that span.
void Input::queueTouch(const std::string& phase, float x, float y, TouchId id) {
    queue_.push_back({Queued::Touch, phase, "", x, y, id});
}

void Input::queueKey(const std::string& keyName, const std::string& phase, int nativeKeyCode, bool shift,
                     bool ctrl, bool alt) {
    // The strings change meaning with the kind: here a is the key name and b the phase, while a
    // touch keeps its phase in a.
    Queued q{Queued::Key, keyName, phase};
    q.code = nativeKeyCode;
    q.shift = shift;
    q.ctrl = ctrl;
    q.alt = alt;
    queue_.push_back(q);
}

void Input::queueSystem(const std::string& type) {
    queue_.push_back({Queued::System, type, ""});
}

void Input::queueWheel(float dy) {
    Queued q{Queued::Wheel, "", ""};
    q.y = dy;
    queue_.push_back(q);
}

void Input::queueText(const std::string& text) {
    queue_.push_back({Queued::Text, text, ""});
}

void Input::deliver() {
    // Most frames bring nothing; an empty deque still costs two allocations.
    if (queue_.empty()) return;
    // Events queued by the handlers themselves wait for the next frame.
    std::deque<Queued> batch;
    // Emptying queue_ first also keeps the loop valid: a handler that queues an event would
    // otherwise grow the deque being iterated.
    batch.swap(queue_);
    for (const Queued& q : batch) {
        switch (q.kind) {
            case Queued::Touch:
                deliverTouch(q);
                break;
            case Queued::Key: {
                KeyEvent e;
                e.keyName = q.a;
                e.phase = q.b;
                e.nativeKeyCode = q.code;
                e.isShiftDown = q.shift;
                e.isCtrlDown = q.ctrl;
                e.isAltDown = q.alt;
                rt_.dispatchEvent(e);
                break;
            }
            case Queued::Text: {
                // Checked at delivery, so a handler earlier in the batch can still affect it; text
                // refused here is dropped, not kept.
                if (!rt_.device().textInput()) break;
                TextEvent e;
                e.text = q.a;
                rt_.dispatchEvent(e);
                break;
            }
            case Queued::Wheel: {
                WheelEvent e;
                e.dy = q.y;
                rt_.dispatchEvent(e);
                break;
            }
            case Queued::System: {
                SystemEvent e;
                e.type = q.a;
                rt_.dispatchEvent(e);
                break;
            }
        }
    }
}

void Input::setFocus(const std::shared_ptr<DisplayObject>& obj, TouchId id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    it->second.focus = obj;
    // Stays true when the weak pointer expires, which is how deliverTouch() tells a lost holder
    // from a touch nobody took.
    it->second.focused = obj != nullptr;
}

std::shared_ptr<DisplayObject> Input::focus(TouchId id) const {
    auto it = touches_.find(id);
    if (it == touches_.end()) return nullptr;
    auto f = it->second.focus.lock();
    return f && !f->isRemoved() ? f : nullptr;
}

void Input::deliverTouch(const Queued& q) {
    const std::string& phase = q.a;
    bool began = phase == "began";
    if (began) {
        // A repeated "began" for the same id starts afresh, dropping the earlier focus.
        touches_[q.id] = TouchState{q.x, q.y, rt_.now(), {}};
    } else if (!touches_.count(q.id)) {
        return;  // a move or end without a beginning (the touch began before a reset): nothing to deliver
    }
    TouchState& st = touches_[q.id];
    TouchEvent e;
    e.phase = phase;
    e.x = q.x;
    e.y = q.y;
    e.xStart = st.xStart;
    e.yStart = st.yStart;
    e.time = rt_.now();
    e.id = q.id;
    bool ends = phase == "ended" || phase == "cancelled";
    float startX = st.xStart, startY = st.yStart;

    bool orphaned = false;
    if (auto f = focus(q.id)) {
        f->dispatchEvent(e);
    } else if (st.focused) {
        // The object that held this touch is gone; whatever lies below never saw it begin.
        orphaned = true;
    } else {
        std::vector<std::shared_ptr<DisplayObject>> hits;
        rt_.stage().collectHits({q.x, q.y}, Transform{}, true, hits);
        for (auto& obj : hits) {
            if (obj->isRemoved()) continue;
            if (obj->dispatchEvent(e)) break;
            // A handler that took the focus owns the touch from here on.
            if (focus(q.id)) break;
        }
    }
    // Erased after dispatch, so handlers of the final event can still query the focus, but before
    // the tap, whose handlers see the touch as over.
    if (ends) {
        touches_.erase(q.id);
        if (phase == "ended" && !orphaned && std::hypot(q.x - startX, q.y - startY) <= kTapDistance)
            deliverTap(q.x, q.y);
    }
}

void Input::deliverTap(float x, float y) {
    double now = rt_.now();
    // Each tap is compared with the one before, not the first: taps on one spot at 1000, 1300 and
    // 1600 ms count 1, 2, 3, and one at 2000 ms starts again at 1.
    bool again =
        now - lastTapTime_ <= kMultiTapMs && std::hypot(x - lastTapX_, y - lastTapY_) <= kTapDistance * 2;
    tapCount_ = again ? tapCount_ + 1 : 1;
    lastTapTime_ = now;
    lastTapX_ = x;
    lastTapY_ = y;
    TapEvent e;
    e.x = x;
    e.y = y;
    e.tapCount = tapCount_;
    e.time = now;
    std::vector<std::shared_ptr<DisplayObject>> hits;
    // Hit-tested afresh because handlers of the touch's end may have changed the stage; focus
    // plays no part in taps.
    rt_.stage().collectHits({x, y}, Transform{}, true, hits);
    for (auto& obj : hits)
        if (!obj->isRemoved() && obj->dispatchEvent(e)) break;
}

}  // namespace platform
