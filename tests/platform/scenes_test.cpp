// The scene manager's phase order, effect timing, queued changes, overlays and unknown names.
#include "platform/scenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace platform;
using testing_support::Harness;

namespace {

using Log = std::vector<std::string>;
using Hooks = std::map<std::string, std::function<void(SceneEvent*)>>;

// Every scene logs "name.handler[.phase]"; a test can hook code to any of those lines.
class LoggingScene : public Scene {
  public:
    // Keeps references, not copies, so both the log and the hooks must outlive every scene built
    // with them.
    LoggingScene(Log& log, Hooks& hooks) : log_(log), hooks_(hooks) {}
    void create(SceneEvent& e) override { note("create", &e); }
    void show(SceneEvent& e) override { note("show." + e.phase, &e); }
    void hide(SceneEvent& e) override { note("hide." + e.phase, &e); }
    void destroy(SceneEvent& e) override { note("destroy", &e); }
    void overlayHidden(Scene& o) override { note("overlayHidden:" + o.sceneName(), nullptr); }

  private:
    // Logs first and runs the hook second, so anything a hook adds to the log comes after the line
    // that triggered it. The event is null for overlayHidden, so a hook on that line must not
    // dereference it.
    void note(const std::string& what, SceneEvent* e) {
        std::string line = sceneName() + "." + what;
        log_.push_back(line);
        if (auto it = hooks_.find(line); it != hooks_.end()) {
            // The copy keeps the function alive while it runs, even if the hook replaces or erases
            // its own entry in the map.
            auto fn = it->second;
            fn(e);
        }
    }
    Log& log_;
    Hooks& hooks_;
};

// A runtime with logging scenes "A", "B", "C", "O" and "P" registered.
struct SceneWorld {
    // The factories capture this, so a world must stay where it was built. They hand each scene
    // the world's own log and hooks, which lets a test set a hook after registration.
    SceneWorld() {
        for (const char* name : {"A", "B", "C", "O", "P"})
            scenes().registerScene(name, [this] { return std::make_unique<LoggingScene>(log, hooks); });
    }
    SceneManager& scenes() { return h.rt().scenes(); }
    // Opening only queues the change, so one frame is needed to carry it out. Clearing the log
    // afterwards drops the scene's create and show lines, and tests then see only what they cause
    // themselves.
    void startOn(const std::string& name) {
        scenes().open(name);
        h.frames(1);
        log.clear();
    }

    Log log;  // before the runtime, so that it outlives the scenes
    Hooks hooks;
    Harness h;
};

class Scenes : public testing::Test, protected SceneWorld {};

TEST(ScenePhases, ChangeRunsItsPhasesInOrderAndTheDidPhasesAfterTheEffect) {
    const Log will{"B.create", "A.hide.will", "B.show.will"};
    const Log did{"A.hide.did", "B.show.did"};
    const struct {
        const char* effect;
        double time;
        // At 60 frames a second this is time * 60 / 1000: 300 ms gives 18 frames and 250 ms gives
        // 15.
        int didFrames;  // frames after the one that carries the change out
    } cases[] = {
        {"", 0, 0}, {"fade", 300, 18}, {"crossFade", 500, 30}, {"slideLeft", 100, 6}, {"fromTop", 250, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        // A fresh world for each case, since B.create is expected every time and a scene kept from
        // the last case would not log it.
        SceneWorld w;
        w.startOn("A");
        std::string currentDuringShowWill;
        w.hooks["B.show.will"] = [&](SceneEvent*) { currentDuringShowWill = w.scenes().currentName(); };
        w.scenes().open("B", SceneOptions{.effect = c.effect, .time = c.time});
        EXPECT_TRUE(w.log.empty());  // queued for the loop
        w.h.frames(1);
        Log expected = will;
        // With no time to wait for, the "did" phases belong to the same frame as the "will"
        // phases.
        if (c.time == 0) expected.insert(expected.end(), did.begin(), did.end());
        EXPECT_EQ(w.log, expected);
        EXPECT_EQ(currentDuringShowWill, "B");
        if (c.time > 0) {
            EXPECT_TRUE(w.scenes().isChanging());
            // Stops one frame short of the end: for the 300 ms fade, 17 frames must add nothing
            // and the 18th must bring both "did" lines.
            w.h.frames(c.didFrames - 1);
            EXPECT_EQ(w.log, will);
            w.h.frames(1);
            expected.insert(expected.end(), did.begin(), did.end());
            EXPECT_EQ(w.log, expected);
        }
        EXPECT_FALSE(w.scenes().isChanging());
        EXPECT_FALSE(w.scenes().find("A")->view()->isVisible);
        // Whatever the effect moved or faded, the new scene must end at its resting place and
        // fully opaque.
        auto& bView = *w.scenes().find("B")->view();
        EXPECT_TRUE(bView.isVisible);
        EXPECT_EQ(bView.x, 0.f);
        EXPECT_EQ(bView.y, 0.f);
        EXPECT_EQ(bView.alpha, 1.f);
    }
}

TEST_F(Scenes, AChangeAskedForInsideAHandlerRunsAfterIt) {
    startOn("A");
    // The marker is logged after open() returns, so a change carried out on the spot would put
    // C.create ahead of it.
    hooks["B.show.will"] = [&](SceneEvent*) {
        scenes().open("C");
        log.push_back("asked for C");
    };
    scenes().open("B");
    // This single frame must finish both changes: the one to C starts only after B.show.did.
    h.frames(1);
    EXPECT_EQ(log, (Log{"B.create", "A.hide.will", "B.show.will", "asked for C", "A.hide.did", "B.show.did",
                        "C.create", "B.hide.will", "C.show.will", "B.hide.did", "C.show.did"}));
    EXPECT_EQ(scenes().currentName(), "C");
}

TEST_F(Scenes, ATouchHandlerChangesScenesAfterTheTouchIsDelivered) {
    startOn("A");
    auto button = make<Rect>(scenes().find("A")->view().get(), 100.f, 100.f);
    button->x = button->y = 300;
    button->addEventListener("touch", typed<TouchEvent>([&](TouchEvent& e) {
                                 if (e.phase != "ended") return true;
                                 scenes().open("B");
                                 // The current name must still be A here, because open() has only
                                 // queued the change.
                                 log.push_back("touch ended on " + scenes().currentName());
                                 return true;
                             }));
    h.tap(300, 300);
    EXPECT_EQ(
        log, (Log{"touch ended on A", "B.create", "A.hide.will", "B.show.will", "A.hide.did", "B.show.did"}));
}

TEST_F(Scenes, SceneRemovedFromItsOwnHideDidIsDestroyedAndBuiltAfreshNextTime) {
    // The game drops the scene it leaves from that scene's own hide "did", with or without an effect.
    for (double time : {0.0, 400.0}) {
        SCOPED_TRACE(time);
        startOn("A");
        // A weak pointer, so that the test itself does not keep the view alive. The child is held
        // strongly, to be asked about its removal later.
        std::weak_ptr<Group> aView = scenes().find("A")->view();
        auto child = make<Rect>(aView.lock().get(), 10.f, 10.f);
        bool animationCalledBack = false;
        // Runs for 5000 ms, far longer than the scene lives, so it is still under way when its
        // target is removed. Neither callback may fire then.
        h.rt().animations().animate(child, Tween{.x = 100.f,
                                                 .time = 5000,
                                                 .onComplete = [&] { animationCalledBack = true; },
                                                 .onCancel = [&] { animationCalledBack = true; }});
        // The discard is asked for while the change is still running, so A.destroy must come after
        // B.show.did.
        hooks["A.hide.did"] = [&](SceneEvent*) { scenes().discard("A"); };
        scenes().open("B", SceneOptions{.effect = time > 0 ? "fade" : "", .time = time});
        // The extra 20 ms covers the frame that starts the change: 400 ms is 24 frames, and 420 ms
        // has room for 25.
        h.advance(time + 20);
        EXPECT_EQ(log,
                  (Log{"B.create", "A.hide.will", "B.show.will", "A.hide.did", "B.show.did", "A.destroy"}));
        EXPECT_EQ(scenes().find("A"), nullptr);
        EXPECT_TRUE(aView.expired() || aView.lock()->isRemoved());
        EXPECT_TRUE(child->isRemoved());
        // Goes past the animation's 5000 ms, so a callback that was merely late would show up too.
        h.advance(6000);
        EXPECT_FALSE(animationCalledBack);
        hooks.clear();
        log.clear();
        scenes().open("A");
        h.frames(1);
        EXPECT_EQ(log, (Log{"A.create", "B.hide.will", "A.show.will", "B.hide.did", "A.show.did"}));
        // B must be gone before the second round, which expects B.create again.
        scenes().discard("B");
        h.frames(1);
    }
}

TEST_F(Scenes, OverlayShowsAboveTheSceneAndHidesBackToIt) {
    startOn("A");
    Log parents;
    auto parentOf = [&](SceneEvent* e) { parents.push_back(e->parent ? e->parent->sceneName() : "none"); };
    // Only show and hide lines get this hook, as it reads the event without a null check.
    hooks["O.show.will"] = hooks["O.show.did"] = hooks["O.hide.will"] = hooks["O.hide.did"] = parentOf;
    Log touches;
    auto below = make<Rect>(scenes().find("A")->view().get(), 100.f, 100.f);
    below->x = below->y = 300;
    below->addEventListener("touch", [&](Event&) {
        touches.push_back("below");
        return true;
    });

    scenes().openOverlay("O", SceneOptions{.isModal = true});
    h.frames(1);
    EXPECT_EQ(log, (Log{"O.create", "O.show.will", "O.show.did"}));
    EXPECT_EQ(scenes().overlay(), scenes().find("O"));
    EXPECT_EQ(scenes().currentName(), "A");
    h.tap(300, 300);
    EXPECT_TRUE(touches.empty());  // a modal overlay keeps touches from the scene below

    log.clear();
    // The overlay is destroyed last, after A.overlayHidden, so the scene below can still use it in
    // that handler.
    scenes().hideOverlay();
    h.frames(1);
    EXPECT_EQ(log, (Log{"O.hide.will", "O.hide.did", "A.overlayHidden:O", "O.destroy"}));
    EXPECT_EQ(parents, (Log{"A", "A", "A", "A"}));
    EXPECT_EQ(scenes().overlay(), nullptr);
    EXPECT_EQ(scenes().find("O"), nullptr);
    h.tap(300, 300);
    // One tap reaches the listener twice, as it begins and as it ends. Both entries come from the
    // second tap, since the modal overlay held back the first.
    EXPECT_EQ(touches, (Log{"below", "below"}));
}

TEST_F(Scenes, OverlayHiddenWithAFadeEndsAfterTheFade) {
    startOn("A");
    scenes().openOverlay("O");
    h.frames(1);
    log.clear();
    scenes().hideOverlay(SceneOptions{.effect = "fade", .time = 200});
    h.frames(1);
    EXPECT_EQ(log, (Log{"O.hide.will"}));
    // 200 ms is 12 frames, counted after the one that started the fade.
    h.frames(12);
    EXPECT_EQ(log, (Log{"O.hide.will", "O.hide.did", "A.overlayHidden:O", "O.destroy"}));
}

TEST_F(Scenes, ANewOverlayReplacesTheOneShowing) {
    startOn("A");
    scenes().openOverlay("O", SceneOptions{.isModal = true});
    h.frames(1);
    std::weak_ptr<Group> oView = scenes().find("O")->view();
    log.clear();
    scenes().openOverlay("P", SceneOptions{.effect = "fade", .time = 300});
    // 400 ms leaves room for the 300 ms fade and the frame that starts it. The old overlay goes
    // through its whole hide and destroy before the new one is even created.
    h.advance(400);
    EXPECT_EQ(log, (Log{"O.hide.will", "O.hide.did", "A.overlayHidden:O", "O.destroy", "P.create",
                        "P.show.will", "P.show.did"}));
    EXPECT_EQ(scenes().overlay(), scenes().find("P"));
    EXPECT_EQ(scenes().find("O"), nullptr);
    EXPECT_TRUE(oView.expired() || oView.lock()->isRemoved());
    EXPECT_FALSE(scenes().isChanging());
}

TEST_F(Scenes, AnUnregisteredNameIsReportedAndNothingChanges) {
    startOn("A");
    scenes().openOverlay("O");
    h.frames(1);
    log.clear();
    // Capture has to begin before the calls, as the report may come from them or from the frames
    // that work off the queue.
    testing::internal::CaptureStderr();
    scenes().open("nowhere");
    scenes().openOverlay("nowhere either");
    h.frames(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("nowhere"), std::string::npos);
    EXPECT_NE(err.find("nowhere either"), std::string::npos);
    // An empty log shows that the unknown names did not even start to hide the scene or the
    // overlay on show.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(scenes().currentName(), "A");
    EXPECT_EQ(scenes().overlay(), scenes().find("O"));
    scenes().open("B");  // the queue still works
    h.frames(1);
    EXPECT_EQ(scenes().currentName(), "B");
}

}  // namespace
