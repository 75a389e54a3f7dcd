// The runtime: owns the clock, the stage and every engine service, and runs the 60 fps frame.
//
// Each frame, in this order: deliver queued input and system events -> fire due timers (the runtime's,
// then each clock's) -> advance animations (likewise), then sprites and emitters -> send the frame event ->
// deliver finished HTTP requests and sound completions -> carry out queued scene changes -> once a scene
// change has settled, free the pictures no object uses. Rendering is separate: the SDL backend draws after
// each loop turn that stepped a frame, the headless backend when asked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/animation.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/timers.h"

namespace platform {

class Renderer;
class Mixer;
class HttpClient;
class Device;
class Runtime;

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Mixer> createMixer() = 0;
    virtual void attach(Runtime&) {}
    virtual int run(Runtime& rt) = 0;
    virtual Renderer* renderer() { return nullptr; }  // none until the backend draws
};

struct RuntimeOptions {
    std::filesystem::path resourceDir = Files::defaultResourceDir();
    std::filesystem::path documentsDir;  // empty: the platform's own place for the player's files
    uint32_t seed = 1;
    float screenWidth = 1280, screenHeight = 720;
};

class Runtime {
  public:
    static constexpr double kFrameMs = 1000.0 / 60.0;

    explicit Runtime(std::unique_ptr<Backend> backend, RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The one runtime of the process (tests build one after another).
    static Runtime* currentOrNull();
    static Runtime& current();

    double now() const { return now_; }
    int64_t frame() const { return frame_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    // Content units per device pixel on each axis; they differ when the screen is stretched.
    float unitsPerPixelX() const { return unitsPerPixelX_; }
    float unitsPerPixelY() const { return unitsPerPixelY_; }
    void setUnitsPerPixel(float cx, float cy) { unitsPerPixelX_ = cx, unitsPerPixelY_ = cy; }
    // The backend's word that the window now has w x h device pixels: the units per pixel and the device's
    // pixel size follow, and a change is announced with a ResizeEvent.
    void setWindowPixelSize(int w, int h);

    Group& stage() { return *stage_; }
    TimerService& timers() { return timers_; }
    Animations& animations() { return animations_; }
    // A clock of its own for a set of timers, animations and sprites that pause together (see Clock).
    std::shared_ptr<Clock> newClock();
    // A clock that moves only when its owner steps it, one frame's length a step (see Clock).
    std::shared_ptr<Clock> newSteppedClock() const { return std::make_shared<Clock>(Clock::StepLength{kFrameMs}); }
    SceneManager& scenes() { return *scenes_; }
    Input& input() { return input_; }
    Mixer& mixer() { return *mixer_; }
    HttpClient& http() { return *http_; }
    Files& files() { return *files_; }
    Device& device() { return *device_; }
    Backend& backend() { return *backend_; }

    // Runtime-wide listeners (keys, system events, the frame event, the game's own events). Every listener of
    // the event's name is called, in order; the result says whether any consumed it.
    // With an owner, the listener goes quietly once the owner has left the display tree.
    ListenerId addEventListener(std::string name, Listener fn, std::weak_ptr<DisplayObject> owner = {}) {
        return listeners_.add(std::move(name), std::move(fn), std::move(owner));
    }
    bool removeEventListener(ListenerId id) { return listeners_.remove(id); }
    bool dispatchEvent(Event& e) { return listeners_.dispatch(e, false); }

    // Objects that animate themselves each frame (sprites, emitters) while they are in the tree.
    void addTicker(const std::shared_ptr<DisplayObject>& obj);

    // A picture file that changed on disk (a download replaced it) is read again when next drawn.
    void forgetImage(const std::string& absolutePath);

    // Keeps an object alive as long as the runtime, and destroys it before any engine service goes: the
    // game's state that refers to timers, sounds and display objects.
    void own(std::shared_ptr<void> object) { owned_.push_back(std::move(object)); }

    // The run's state objects, at most one of each type, found by their type. This is the one way the game
    // reaches state that lives for a run: a fresh runtime (each test builds one) starts with none.
    // `state` makes the object on first use and owns it; an object that owns itself (the application a test
    // builds on the stack) enters while it lives and leaves as it goes. A newer one of a type replaces the
    // older, which then leaves without effect.
    template <class T>
    T* find() const {
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T>
    T& state() {
        if (T* found = find<T>()) return *found;
        std::shared_ptr<T> made(new T(), [this](T* object) {
            leave(*object);  // gone from the lookup before its destructor runs
            delete object;
        });
        enter(*made);
        own(made);
        return *made;
    }
    template <class T>
    void enter(T& object) {
        states_[std::type_index(typeid(T))] = &object;
    }
    template <class T>
    void leave(const T& object) {
        auto it = states_.find(std::type_index(typeid(T)));
        if (it != states_.end() && it->second == &object) states_.erase(it);
    }

    // Paths inside the resource directory.
    std::string resourcePath(const std::string& relative) const;

    void stepFrame();
    void stepFrames(int n);
    // Runs every frame whose time falls within the next `ms` of real time: at speed n, n frames for each
    // frame's length of it.
    void advance(double ms);
    // One frame of real time, as the window's loop steps it: speed() frames.
    void stepRealFrame() { stepFrames(speed_); }
    // Frames for each frame of real time: 1, 2 or 4 (watching a replay faster); anything else is 1.
    void setSpeed(int framesPerFrame);
    int speed() const { return speed_; }

    Color clearColor{0, 0, 0, 1};
    void render(Renderer& r);

    int run() { return backend_->run(*this); }

  private:
    void freePicturesOnceSettled();

    static Runtime* current_;
    std::unique_ptr<Backend> backend_;
    float screenWidth_, screenHeight_;
    float unitsPerPixelX_ = 1, unitsPerPixelY_ = 1;
    double now_ = 0;
    double target_ = 0;
    int64_t frame_ = 0;
    int speed_ = 1;
    Listeners listeners_;
    TimerService timers_{now_};
    Animations animations_{now_};
    Input input_{*this};
    std::shared_ptr<Group> stage_;
    std::shared_ptr<Group> sceneLayer_, overlayLayer_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Device> device_;
    std::vector<std::weak_ptr<DisplayObject>> tickers_;
    std::vector<std::weak_ptr<Clock>> clocks_;
    std::vector<std::shared_ptr<void>> owned_;
    std::unordered_map<std::type_index, void*> states_;
    std::filesystem::path resourceDir_;
    const void* settledScene_ = nullptr;  // the screens of the last settled scene change, only compared
    const void* settledOverlay_ = nullptr;
};

}  // namespace platform
