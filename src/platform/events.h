// Typed events and the ordered listener lists that deliver them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform {

class DisplayObject;

struct Event {
    std::string name;
    DisplayObject* target = nullptr;  // the object the event is being delivered to, if any

    explicit Event(std::string n) : name(std::move(n)) {}
    virtual ~Event() = default;
};

using TouchId = int64_t;

struct TouchEvent : Event {
    std::string phase;  // "began", "moved", "ended", "cancelled"
    float x = 0, y = 0;
    float xStart = 0, yStart = 0;
    double time = 0;  // virtual ms
    TouchId id = 0;
    TouchEvent() : Event("touch") {}
};

struct TapEvent : Event {
    float x = 0, y = 0;
    int tapCount = 1;
    double time = 0;
    TapEvent() : Event("tap") {}
};

struct KeyEvent : Event {
    std::string keyName;  // "" when the key has no name of ours
    int nativeKeyCode = 0;
    std::string phase;  // "down", "up"
    bool isShiftDown = false, isCtrlDown = false, isAltDown = false;
    KeyEvent() : Event("key") {}
};

// A turn of the mouse wheel, in notches: positive away from the player (towards the top of a list).
struct WheelEvent : Event {
    float dy = 0;
    WheelEvent() : Event("wheel") {}
};

// Text typed on a physical keyboard (after its layout and dead keys), UTF-8; only while text input is on.
struct TextEvent : Event {
    std::string text;
    TextEvent() : Event("text") {}
};

struct SystemEvent : Event {
    // "applicationStart", "applicationSuspend", "applicationResume", "applicationExit", and "focusLost"
    // when the window stops receiving the keys (held keys have been let go by then).
    std::string type;
    SystemEvent() : Event("system") {}
};

// The window's drawable size changed (a resize, full screen); the units per pixel are already updated.
struct ResizeEvent : Event {
    int pixelWidth = 0, pixelHeight = 0;
    ResizeEvent() : Event("resize") {}
};

struct FrameEvent : Event {
    double time = 0;
    int64_t frame = 0;
    FrameEvent() : Event("frame") {}
};

struct SpriteEvent : Event {
    std::string phase;  // "began", "next", "loop", "ended"
    SpriteEvent() : Event("sprite") {}
};

// Events the game defines itself; the payload is free-form.
struct CustomEvent : Event {
    nlohmann::json data;
    explicit CustomEvent(std::string n, nlohmann::json d = {}) : Event(std::move(n)), data(std::move(d)) {}
};

using Listener = std::function<bool(Event&)>;
using ListenerId = uint64_t;

// Listeners in the order they were added. Safe to change from inside a listener: removals take effect at
// once (a removed listener is never called again), additions are not called during the walk that added them.
class Listeners {
  public:
    // With an owner, the listener goes quietly once the owner has left the display tree.
    ListenerId add(std::string name, Listener fn, std::weak_ptr<DisplayObject> owner = {});
    bool remove(ListenerId id);
    void removeAll(const std::string& name);
    void clear();
    bool has(const std::string& name) const;
    // Calls the listeners of the event's name in order. With stopWhenConsumed, the first listener that
    // returns true ends the walk. Returns whether any listener consumed the event.
    bool dispatch(Event& e, bool stopWhenConsumed);

  private:
    struct Entry {
        ListenerId id;
        std::string name;
        std::shared_ptr<Listener> fn;  // shared so a listener that removes itself stays alive while it runs
        bool hasOwner = false;
        std::weak_ptr<DisplayObject> owner;
        bool removed = false;
    };
    std::vector<Entry> entries_;
    ListenerId nextId_ = 1;
    int walking_ = 0;
    void compact();
};

// Wraps a callback so that it runs only while its owner is still in the display tree: the one way a timer,
// animation, listener or dialog callback refers back to an object that it does not own.
bool isInTree(const std::weak_ptr<DisplayObject>& owner);
template <class F>
auto guarded(std::weak_ptr<DisplayObject> owner, F fn) {
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) {
        if (isInTree(owner)) fn(std::forward<decltype(args)>(args)...);
    };
}

// Adapts a typed listener: on<TouchEvent>(obj, "touch", [](TouchEvent& e) { ...; return true; }).
template <class E, class F>
Listener typed(F fn) {
    return [fn = std::move(fn)](Event& e) { return fn(static_cast<E&>(e)); };
}

}  // namespace platform
