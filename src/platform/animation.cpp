// Property animations in virtual time.
#include "platform/animation.h"

#include <algorithm>

namespace platform {

namespace {
// Moves numeric properties of display objects from a start to an end value as a borrowed clock
// value advances. animate() merely queues a shared AnimationState. update() reads the start values
// once the delay is over, writes interpolated values on each later call and runs the callbacks.
// Handles and the running list share that state, so cancelling or pausing sets flags that update()
// checks. Finished entries stay listed while any walk is in progress, which lets callbacks start
// and cancel animations freely.
enum Prop { X, Y, XScale, YScale, Rotation, Alpha, MaskX, MaskY, PropCount };

// Mask offsets exist only on groups. For other objects this returns null, and both loops in
// update() skip the property.
float* field(DisplayObject& o, int p) {
    switch (p) {
        case X:
            return &o.x;
        case Y:
            return &o.y;
        case XScale:
            return &o.scaleX;
        case YScale:
            return &o.scaleY;
        case Rotation:
            return &o.rotation;
        case Alpha:
            return &o.alpha;
        case MaskX:
        case MaskY:
            if (auto* g = dynamic_cast<Group*>(&o)) return p == MaskX ? &g->maskOffsetX : &g->maskOffsetY;
            return nullptr;
    }
    return nullptr;
}

// Indexed by Prop, so the order must match the enum; otherwise a tween value would drive the wrong
// field.
std::optional<float> Tween::*const kProps[PropCount] = {
    &Tween::x,        &Tween::y,     &Tween::scaleX,      &Tween::scaleY,
    &Tween::rotation, &Tween::alpha, &Tween::maskOffsetX, &Tween::maskOffsetY};
}  // namespace

struct AnimationState {
    // Handles read this only while the animation is not done, so a service going away must call
    // dropAll() before its clock value dies.
    const double* now = nullptr;
    std::weak_ptr<DisplayObject> target;
    const DisplayObject* targetKey = nullptr;  // identity for cancel-by-object, never dereferenced
    Tween tween;
    double created = 0;
    double started = 0;
    bool begun = false;
    bool done = false;
    bool paused = false;
    double pausedAt = 0;
    bool isFrom = false;
    // Both ends are filled in when the animation begins, and only for the properties the tween
    // sets.
    float from[PropCount] = {};
    float to[PropCount] = {};
};

void AnimationHandle::cancel() {
    if (!state_ || state_->done) return;
    // Marked done before the callback runs, so a cancel() from inside onCancel returns at once.
    state_->done = true;
    auto cb = std::move(state_->tween.onCancel);
    state_->tween.onComplete = nullptr;
    state_->tween.onStart = nullptr;
    // An animation whose object has left the tree has already ended quietly: nobody is called back.
    auto obj = state_->target.lock();
    if (cb && obj && !obj->isRemoved()) cb();
}

void AnimationHandle::pause() {
    if (!state_ || state_->done || state_->paused) return;
    state_->paused = true;
    state_->pausedAt = *state_->now;
}

void AnimationHandle::resume() {
    if (!state_ || state_->done || !state_->paused) return;
    state_->paused = false;
    // Shifting both times by the pause keeps the remaining time. Created at 1000 with delay 200,
    // paused at 1100 and resumed at 1600: created becomes 1500, the start 1700, and 100 ms are
    // still left.
    double away = *state_->now - state_->pausedAt;
    state_->created += away;
    state_->started += away;
}

bool AnimationHandle::isDone() const {
    return state_ && state_->done;
}

AnimationHandle Animations::animate(const std::shared_ptr<DisplayObject>& target, Tween tween) {
    // The empty handle returned here is harmless to use: its methods do nothing and isDone() stays
    // false.
    if (!target || target->isRemoved()) return {};
    auto s = std::make_shared<AnimationState>();
    s->now = &now_;
    s->target = target;
    s->targetKey = target.get();
    s->tween = std::move(tween);
    s->created = now_;
    running_.push_back(s);
    return AnimationHandle(s);
}

AnimationHandle Animations::animateFrom(const std::shared_ptr<DisplayObject>& target, Tween tween) {
    AnimationHandle h = animate(target, std::move(tween));
    // animate() has just appended the state, so back() is this animation, and it cannot have begun
    // yet.
    if (h) running_.back()->isFrom = true;
    return h;
}

template <class Pred>
void Animations::each(Pred pred, void (AnimationHandle::*op)()) {
    ++walking_;
    // Works on a copy because onCancel may call animate(), which can reallocate running_. The done
    // check then skips entries that an earlier callback has already cancelled.
    auto snapshot = running_;
    for (auto& s : snapshot)
        if (!s->done && pred(*s)) (AnimationHandle(s).*op)();
    --walking_;
    if (walking_ == 0) std::erase_if(running_, [](auto& s) { return s->done; });
}

void Animations::cancel(const DisplayObject* target) {
    each([&](AnimationState& s) { return s.targetKey == target; }, &AnimationHandle::cancel);
}
void Animations::cancel(const std::string& tag) {
    each([&](AnimationState& s) { return s.tween.tag == tag; }, &AnimationHandle::cancel);
}
void Animations::cancelAll() {
    each([](AnimationState&) { return true; }, &AnimationHandle::cancel);
}
void Animations::dropAll() {
    for (auto& s : running_) {
        s->done = true;
        s->tween.onStart = s->tween.onComplete = s->tween.onCancel = nullptr;
    }
    // During a walk the entries must stay, since update() indexes up to a fixed count; the walk
    // erases them when it ends.
    if (walking_ == 0) running_.clear();
}

void Animations::pause(const DisplayObject* target) {
    each([&](AnimationState& s) { return s.targetKey == target; }, &AnimationHandle::pause);
}
void Animations::pause(const std::string& tag) {
    each([&](AnimationState& s) { return s.tween.tag == tag; }, &AnimationHandle::pause);
}
void Animations::resume(const DisplayObject* target) {
    each([&](AnimationState& s) { return s.targetKey == target; }, &AnimationHandle::resume);
}
void Animations::resume(const std::string& tag) {
    each([&](AnimationState& s) { return s.tween.tag == tag; }, &AnimationHandle::resume);
}

void Animations::update() {
    ++walking_;
    // Animations started by callbacks during this walk wait for the next frame.
    size_t n = running_.size();
    // Indices survive a push_back from a callback where iterators would not, and nothing is erased
    // while walking_ is above zero.
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<AnimationState> s = running_[i];
        if (s->done || s->paused) continue;
        auto obj = s->target.lock();
        if (!obj || obj->isRemoved()) {
            s->done = true;
            continue;
        }
        const Tween& tw = s->tween;
        // Nothing moves in the frame that made it, whichever step of the frame that was.
        if (!s->begun && s->created >= now_ - 1e-6) continue;
        if (now_ < s->created + tw.delay - 1e-6) continue;
        if (!s->begun) {
            s->begun = true;
            s->started = s->created + tw.delay;
            for (int p = 0; p < PropCount; ++p) {
                const auto& v = tw.*kProps[p];
                if (!v) continue;
                float* f = field(*obj, p);
                if (!f) continue;
                // Read after the delay, so the motion starts from where the object stands now. At
                // x = 100 with a value of 30: plain runs 100 to 30, delta 100 to 130, isFrom 30 to
                // 100, and both together 130 to 100.
                float target = tw.delta ? *f + *v : *v;
                s->from[p] = s->isFrom ? target : *f;
                s->to[p] = s->isFrom ? *f : target;
            }
            // Moved out first: the callback may cancel this very animation, which clears its callbacks.
            if (auto start = std::move(s->tween.onStart)) start();
            // onStart may have cancelled the animation or removed the object; neither may be
            // written to afterwards.
            if (s->done || obj->isRemoved()) continue;
        }
        // Frame times and start times come from different products of the frame length: allow for rounding,
        // so that an animation ending on a frame boundary ends in that frame.
        double elapsed = now_ - s->started;
        // A time of zero or less finishes at once, which also keeps it out of the division below.
        bool finished = tw.time <= 0 || elapsed >= tw.time - 1e-6;
        double k = finished ? 1.0 : tw.easing(std::clamp(elapsed / tw.time, 0.0, 1.0));
        for (int p = 0; p < PropCount; ++p) {
            if (!(tw.*kProps[p])) continue;
            float* f = field(*obj, p);
            if (!f) continue;
            // The end value is the target itself, not from + (to - from), which float rounding can miss.
            *f = finished ? s->to[p] : static_cast<float>(s->from[p] + (s->to[p] - s->from[p]) * k);
        }
        if (finished) {
            // Set before onComplete, so cancelling from inside that callback does not also report
            // a cancel.
            s->done = true;
            auto cb = std::move(s->tween.onComplete);
            s->tween.onCancel = nullptr;
            if (cb) cb();
        }
    }
    --walking_;
    if (walking_ == 0) std::erase_if(running_, [](auto& s) { return s->done; });
}

size_t Animations::count() const {
    return static_cast<size_t>(
        std::count_if(running_.begin(), running_.end(), [](auto& s) { return !s->done; }));
}

}  // namespace platform
