// Input delivery: queued touches, keys and system events, touch hit-testing, per-touch focus and taps.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/events.h"

namespace platform {

class Runtime;
class DisplayObject;

class Input {
  public:
    explicit Input(Runtime& rt) : rt_(rt) {}

    // Queued now, delivered at the start of the next frame.
    void queueTouch(const std::string& phase, float x, float y, TouchId id = 0);
    void queueKey(const std::string& keyName, const std::string& phase, int nativeKeyCode = 0,
                  bool shift = false, bool ctrl = false, bool alt = false);
    void queueSystem(const std::string& type);
    void queueWheel(float dy);
    // Typed text; delivered only while the device's text input is on, as a real keyboard's would be.
    void queueText(const std::string& text);

    void deliver();

    // The rest of this touch goes to `obj` wherever the finger moves; nullptr gives the touch back.
    void setFocus(const std::shared_ptr<DisplayObject>& obj, TouchId id);
    std::shared_ptr<DisplayObject> focus(TouchId id) const;
    bool isTouching(TouchId id) const { return touches_.count(id) != 0; }

    // A tap is a touch that ends within this distance of where it began.
    static constexpr float kTapDistance = 12;
    static constexpr double kMultiTapMs = 350;

  private:
    struct Queued {
        enum Kind { Touch, Key, System, Text, Wheel } kind;
        std::string a, b;
        float x = 0, y = 0;
        TouchId id = 0;
        int code = 0;
        bool shift = false, ctrl = false, alt = false;
    };
    struct TouchState {
        float xStart = 0, yStart = 0;
        double startTime = 0;
        std::weak_ptr<DisplayObject> focus;
        bool focused = false;  // once an object took this touch, nobody else gets the rest of it
    };
    void deliverTouch(const Queued& q);
    void deliverTap(float x, float y);

    Runtime& rt_;
    std::deque<Queued> queue_;
    std::map<TouchId, TouchState> touches_;
    double lastTapTime_ = -1e9;
    float lastTapX_ = 0, lastTapY_ = 0;
    int tapCount_ = 0;
};

}  // namespace platform
