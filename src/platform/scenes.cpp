// The scene manager: a queue of scene changes carried out between frames' work.
#include "platform/scenes.h"

#include <cstdio>

#include "platform/animation.h"
#include "platform/runtime.h"

namespace platform {

namespace {
// Tags the tweens this manager starts, both the opening effects and an overlay's fade-out.
const char* kSceneTag = "__scene";
}

SceneManager::SceneManager(Runtime& rt, Group& sceneLayer, Group& overlayLayer)
    : rt_(rt), sceneLayer_(sceneLayer), overlayLayer_(overlayLayer) {}

// The callbacks capture this manager, while the timers belong to the runtime's service, which is
// declared earlier and so destroyed later. Cancelling here keeps a pending "did" phase from
// running on a destroyed manager.
SceneManager::~SceneManager() {
    for (auto& t : effectTimers_) t.cancel();
}

// Registering a name again replaces its factory, but a scene already built under that name stays
// until it is discarded.
void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
    factories_[name] = std::move(factory);
}

void SceneManager::open(const std::string& name, SceneOptions opts) {
    queue_.push_back({Request::Goto, name, std::move(opts)});
}

void SceneManager::openOverlay(const std::string& name, SceneOptions opts) {
    queue_.push_back({Request::ShowOverlay, name, std::move(opts)});
}

void SceneManager::hideOverlay(SceneOptions opts) {
    queue_.push_back({Request::HideOverlay, "", std::move(opts)});
}

void SceneManager::discard(const std::string& name) {
    queue_.push_back({Request::Remove, name, {}});
}

// Finds built scenes only, so a registered name gives null until its first opening and again after
// a discard. The manager keeps ownership of the result.
Scene* SceneManager::find(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second.get();
}

void SceneManager::process() {
    // A handler that calls back into this gets nothing done here; the outer loop picks up whatever
    // it has queued.
    if (processing_) return;
    processing_ = true;
    // An effect with a duration sets changing_, which stops the loop and leaves later requests
    // queued until its timer has fired. Without one, a whole chain of requests, including those
    // queued by handlers on the way, is carried out in this one call.
    while (!queue_.empty() && !changing_) {
        Request r = std::move(queue_.front());
        queue_.pop_front();
        switch (r.kind) {
            case Request::Goto:
                runOpen(r);
                break;
            case Request::ShowOverlay:
                runOpenOverlay(r);
                break;
            case Request::HideOverlay:
                runHideOverlay(r);
                break;
            case Request::Remove:
                runDiscard(r.name);
                break;
        }
    }
    processing_ = false;
    // Scenes die only here, after the loop, when no handler called from it is still running. One
    // discarded by an effect's timer waits for the next call.
    graveyard_.clear();
    std::erase_if(effectTimers_, [](TimerHandle& t) { return !t.isActive(); });
}

// Returns the scene already built under this name, without a second create, or makes it. Null
// means an unknown name or a factory that returned nothing, and the callers then drop the request.
Scene* SceneManager::build(const std::string& name, SceneOptions& opts) {
    if (Scene* s = find(name)) return s;
    auto f = factories_.find(name);
    if (f == factories_.end()) {
        std::fprintf(stderr, "scene not registered: %s\n", name.c_str());
        return nullptr;
    }
    std::unique_ptr<Scene> scene = f->second();
    if (!scene) return nullptr;
    Scene* s = scene.get();
    s->name_ = name;
    s->view_ = std::make_shared<Group>();
    s->view_->isVisible = false;
    // Stored before create runs, so find already returns the scene to code called from its create
    // handler.
    scenes_[name] = std::move(scene);
    SceneEvent e{"", opts.params, nullptr};
    s->create(e);
    return s;
}

void SceneManager::afterEffect(double time, std::function<void()> fn) {
    // With no duration the callback runs before this returns, and changing_ is never set.
    if (time <= 0) {
        fn();
        return;
    }
    changing_ = true;
    effectTimers_.push_back(rt_.timers().after(time, [this, fn = std::move(fn)](TimerEvent&) {
        // Cleared before the callback, so handlers in the "did" phase already see the change as
        // over.
        changing_ = false;
        fn();
    }));
}

// Only starts the tweens; the wait is afterEffect's. An effect name not listed here moves nothing,
// yet the change still takes its full time.
void SceneManager::playEffect(const std::string& effect, double time, Group* out, Group* in) {
    if (time <= 0 || effect.empty()) return;
    auto& anim = rt_.animations();
    float w = rt_.screenWidth(), h = rt_.screenHeight();
    auto ptr = [](Group* g) { return g ? std::static_pointer_cast<Group>(g->shared_from_this()) : nullptr; };
    auto outPtr = ptr(out), inPtr = ptr(in);
    auto animate = [&](const std::shared_ptr<Group>& g, double t, double delay, std::optional<float> x,
                       std::optional<float> y, std::optional<float> alpha) {
        if (!g) return;
        Tween tw;
        tw.time = t;
        tw.delay = delay;
        tw.tag = kSceneTag;
        tw.x = x;
        tw.y = y;
        tw.alpha = alpha;
        tw.easing = easing::outQuad;
        anim.animate(g, tw);
    };
    if (effect == "fade") {
        // The incoming view was just reset to full alpha, so it must start at 0. With a time of
        // 400, the old view fades out over the first 200 while the new one waits, then fades in
        // over the last 200.
        if (inPtr) inPtr->alpha = 0;
        animate(outPtr, time / 2, 0, {}, {}, 0.f);
        animate(inPtr, time / 2, time / 2, {}, {}, 1.f);
    } else if (effect == "crossFade") {
        if (inPtr) inPtr->alpha = 0;
        animate(outPtr, time, 0, {}, {}, 0.f);
        animate(inPtr, time, 0, {}, {}, 1.f);
    } else if (effect == "slideLeft" || effect == "slideRight") {
        // On a screen 1280 wide, "slideLeft" starts the new view at x 1280 and moves the old one
        // to -1280; "slideRight" mirrors both.
        float dir = effect == "slideLeft" ? 1.f : -1.f;
        if (inPtr) inPtr->x = dir * w;
        animate(outPtr, time, 0, -dir * w, {}, {});
        animate(inPtr, time, 0, 0.f, {}, {});
    } else if (effect == "fromRight" || effect == "fromLeft") {
        if (inPtr) inPtr->x = effect == "fromRight" ? w : -w;
        animate(inPtr, time, 0, 0.f, {}, {});
    } else if (effect == "fromTop" || effect == "fromBottom") {
        if (inPtr) inPtr->y = effect == "fromBottom" ? h : -h;
        animate(inPtr, time, 0, {}, 0.f, {});
    }
}

// Effects leave views displaced or transparent, and a scene stays built after it is left, so its
// view must be put back before it is shown again.
static void resetView(Group& v) {
    v.x = v.y = 0;
    v.alpha = 1;
}

// A scene's view enters its layer on top, in its resting place.
static void showView(Scene& scene, Group& layer) {
    resetView(*scene.view());
    scene.view()->isVisible = true;
    layer.insert(scene.view());
}

void SceneManager::runOpen(Request& r) {
    Scene* next = build(r.name, r.opts);
    // Opening the scene that is already current sends no events and plays no effect.
    if (!next || next == current_) return;
    Scene* prev = current_;
    current_ = next;
    auto& view = next->view();
    showView(*next, sceneLayer_);
    SceneEvent will{"will", r.opts.params, nullptr};
    if (prev) prev->hide(will);
    next->show(will);
    playEffect(r.opts.effect, r.opts.time, prev ? prev->view().get() : nullptr, view.get());
    // By name: the scenes are looked up again when the effect is over.
    std::string prevName = prev ? prev->sceneName() : std::string(), nextName = next->sceneName();
    // The parameters are copied because the request is gone by the time a timer fires. The old
    // scene is only hidden and remains built until discarded.
    afterEffect(r.opts.time, [this, prevName, nextName, params = r.opts.params] {
        SceneEvent did{"did", params, nullptr};
        if (Scene* p = prevName.empty() ? nullptr : find(prevName)) {
            p->view()->isVisible = false;
            resetView(*p->view());
            p->hide(did);
        }
        if (Scene* n = find(nextName)) {
            resetView(*n->view());
            n->show(did);
        }
    });
}

void SceneManager::runOpenOverlay(Request& r) {
    // The overlay showing makes way at once: hidden with the new one's effect, its "did" phase would wait
    // for a timer that finds another overlay in place and leave it on screen for good. An unknown name
    // leaves it alone.
    if (overlay_ && (find(r.name) || isRegistered(r.name))) {
        // With no effect or time, this hide finishes before the next line, its discard included.
        // Reopening the overlay that is showing therefore destroys it and builds a new one.
        Request hide{Request::HideOverlay, "", {}};
        hide.opts.params = r.opts.params;
        runHideOverlay(hide);
    }
    Scene* ov = build(r.name, r.opts);
    if (!ov || ov == current_) return;
    overlay_ = ov;
    if (r.opts.isModal) {
        // Inserted before the overlay's view, this transparent rectangle lies beneath it and above
        // everything else, and consumes the touches and taps that get past the overlay.
        auto blocker = std::make_shared<Rect>(rt_.screenWidth(), rt_.screenHeight());
        blocker->anchorX = blocker->anchorY = 0;
        blocker->paint.fill = Color{0, 0, 0, 0};
        blocker->takesHiddenTouches = true;
        blocker->addEventListener("touch", [](Event&) { return true; });
        blocker->addEventListener("tap", [](Event&) { return true; });
        overlayLayer_.insert(blocker);
        modalBlocker_ = blocker;
    }
    auto& view = ov->view();
    showView(*ov, overlayLayer_);
    SceneEvent will{"will", r.opts.params, current_};
    ov->show(will);
    playEffect(r.opts.effect, r.opts.time, nullptr, view.get());
    afterEffect(r.opts.time, [this, ov, params = r.opts.params] {
        if (overlay_ != ov) return;
        SceneEvent did{"did", params, current_};
        resetView(*ov->view());
        ov->show(did);
    });
}

void SceneManager::runHideOverlay(Request& r) {
    Scene* ov = overlay_;
    if (!ov) return;
    SceneEvent will{"will", r.opts.params, current_};
    ov->hide(will);
    // Both fades become one fade to alpha 0 over the full time. Any other effect hides the overlay
    // at once, whatever time was given: "fromTop" with 300 waits 0.
    std::string effect = r.opts.effect == "fade" || r.opts.effect == "crossFade" ? "crossFade" : "";
    if (!effect.empty() && r.opts.time > 0)
        rt_.animations().animate(ov->view(), Tween{.alpha = 0.f, .time = r.opts.time, .tag = kSceneTag});
    afterEffect(effect.empty() ? 0 : r.opts.time, [this, ov, params = r.opts.params] {
        if (overlay_ != ov) return;
        SceneEvent did{"did", params, current_};
        ov->hide(did);
        // Cleared before overlayHidden, so the scene below finds no overlay showing, while the
        // object passed to it is still alive.
        overlay_ = nullptr;
        if (modalBlocker_) modalBlocker_->remove();
        modalBlocker_.reset();
        if (current_) current_->overlayHidden(*ov);
        runDiscard(ov->sceneName());
    });
}

void SceneManager::runDiscard(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return;
    std::unique_ptr<Scene> scene = std::move(it->second);
    // Out of the map before destroy is sent, so find no longer returns the scene, and a later
    // opening builds a fresh one.
    scenes_.erase(it);
    if (current_ == scene.get()) current_ = nullptr;
    if (overlay_ == scene.get()) overlay_ = nullptr;
    SceneEvent e{"", {}, nullptr};
    scene->destroy(e);
    rt_.animations().cancel(scene->view().get());
    scene->view()->remove();
    // Kept alive because one of its own handlers may have led here; process frees it.
    graveyard_.push_back(std::move(scene));
}

}  // namespace platform
