// Named scenes built by factories, changed through a queue, with one modal overlay.
//
// The order of a change from scene A to scene B (both phases of every step run in one frame when the
// change has no effect time; otherwise "did" comes when the effect has finished):
//   1. B.create          (only when B is not already built)
//   2. current becomes B
//   3. A.hide  "will"    4. B.show "will"
//   5. A.hide  "did"     6. B.show "did"
// An overlay shows with create, show "will", show "did" above the current scene and hides with
// hide "will", hide "did", then the scene below gets overlayHidden and the overlay is destroyed.
// discard sends destroy, then drops the scene and its view.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/timers.h"

namespace platform {

class Runtime;
class Scene;

struct SceneEvent {
    std::string phase;        // "will" or "did" for show and hide
    std::any params;          // what the opener gave in SceneOptions::params
    Scene* parent = nullptr;  // for an overlay: the scene below it
};

class Scene {
  public:
    virtual ~Scene() = default;
    const std::string& sceneName() const { return name_; }
    const std::shared_ptr<Group>& view() const { return view_; }

    virtual void create(SceneEvent&) {}
    virtual void show(SceneEvent&) {}
    virtual void hide(SceneEvent&) {}
    virtual void destroy(SceneEvent&) {}
    virtual void overlayHidden(Scene& /*overlay*/) {}

  private:
    friend class SceneManager;
    std::string name_;
    std::shared_ptr<Group> view_;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

// "fade": A fades out, then B fades in; "crossFade": both at once; "slideLeft"/"slideRight": B pushes A
// out; "fromRight"/"fromLeft"/"fromTop"/"fromBottom": B slides in over A.
struct SceneOptions {
    std::string effect;
    double time = 0;
    // Whatever the scene is to be given, of the type the scene reads (std::any_cast); empty: nothing.
    std::any params;
    bool isModal = false;  // overlays: touches outside the overlay reach nothing below
};

class SceneManager {
  public:
    SceneManager(Runtime& rt, Group& sceneLayer, Group& overlayLayer);
    ~SceneManager();

    void registerScene(const std::string& name, SceneFactory factory);
    bool isRegistered(const std::string& name) const { return factories_.count(name) != 0; }

    // All of these are queued and carried out by the loop at the end of the frame.
    void open(const std::string& name, SceneOptions opts = {});
    void openOverlay(const std::string& name, SceneOptions opts = {});
    void hideOverlay(SceneOptions opts = {});
    void discard(const std::string& name);

    Scene* current() const { return current_; }
    std::string currentName() const { return current_ ? current_->sceneName() : std::string(); }
    Scene* overlay() const { return overlay_; }
    Scene* find(const std::string& name) const;
    bool isChanging() const { return changing_; }

    // Carries out the queued requests; the runtime calls it once a frame.
    void process();

  private:
    struct Request {
        enum Kind { Goto, ShowOverlay, HideOverlay, Remove } kind;
        std::string name;
        SceneOptions opts;
    };
    Scene* build(const std::string& name, SceneOptions& opts);
    void runOpen(Request& r);
    void runOpenOverlay(Request& r);
    void runHideOverlay(Request& r);
    void runDiscard(const std::string& name);
    void playEffect(const std::string& effect, double time, Group* out, Group* in);
    void afterEffect(double time, std::function<void()> fn);

    Runtime& rt_;
    Group& sceneLayer_;
    Group& overlayLayer_;
    std::map<std::string, SceneFactory> factories_;
    std::map<std::string, std::unique_ptr<Scene>> scenes_;
    std::deque<Request> queue_;
    Scene* current_ = nullptr;
    Scene* overlay_ = nullptr;
    std::shared_ptr<DisplayObject> modalBlocker_;
    bool changing_ = false;
    bool processing_ = false;
    std::vector<std::unique_ptr<Scene>>
        graveyard_;  // removed scenes whose handlers may still be on the stack
    std::vector<TimerHandle> effectTimers_;
};

}  // namespace platform
