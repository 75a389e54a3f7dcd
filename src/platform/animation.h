// Property animations of display objects in virtual time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/easing.h"

namespace platform {

struct Tween {
    std::optional<float> x, y, scaleX, scaleY, rotation, alpha, maskOffsetX, maskOffsetY;
    double time = 500;  // ms
    double delay = 0;   // ms
    Easing easing = easing::linear;
    bool delta = false;  // the values are offsets from where the object stands when the animation starts
    std::string tag;
    std::function<void()> onStart, onComplete, onCancel;
};

struct AnimationState;

class AnimationHandle {
  public:
    AnimationHandle() = default;
    explicit AnimationHandle(std::shared_ptr<AnimationState> s) : state_(std::move(s)) {}
    void cancel();
    void pause();
    void resume();
    bool isDone() const;  // completed or cancelled
    explicit operator bool() const { return state_ != nullptr; }

  private:
    std::shared_ptr<AnimationState> state_;
};

class Animations {
  public:
    explicit Animations(const double& now) : now_(now) {}

    // Starts in the next frame at the earliest. An animation whose object leaves the display tree ends
    // quietly, with neither callback.
    AnimationHandle animate(const std::shared_ptr<DisplayObject>& target, Tween tween);
    AnimationHandle animateFrom(const std::shared_ptr<DisplayObject>& target, Tween tween);

    void cancel(const DisplayObject* target);
    void cancel(const std::string& tag);
    void cancelAll();
    // Ends every animation without calling anyone back, for a service that is going away.
    void dropAll();
    void pause(const DisplayObject* target);
    void pause(const std::string& tag);
    void resume(const DisplayObject* target);
    void resume(const std::string& tag);

    void update();
    size_t count() const;

  private:
    template <class Pred>
    void each(Pred pred, void (AnimationHandle::*op)());

    const double& now_;
    std::vector<std::shared_ptr<AnimationState>> running_;
    int walking_ = 0;
};

}  // namespace platform
