// The base of every screen.
#include "screens/screen.h"

#include "app/application.h"
#include "platform/trace.h"
#include "app/sounds.h"

namespace screens {

using platform::Runtime;

// Turns the engine's two-phase scene events into fixed steps with hooks for each screen. The
// "will" phase of show settles whether the scene is an overlay, and the later phases and the back
// key rely on that flag. Timers started through after and every pass through keep into one
// collection, which hide empties in a single step.
GameScene* GameScene::current() {
    auto* rt = Runtime::currentOrNull();
    return rt ? dynamic_cast<GameScene*>(rt->scenes().current()) : nullptr;
}

void GameScene::create(platform::SceneEvent& e) {
    onCreate(e);
}

void GameScene::show(platform::SceneEvent& e) {
    if (e.phase == "will") {
        isOverlay_ = e.parent != nullptr;
        // An overlay leaves early, so the screen beneath loses neither its cursor nor its keys
        // before the overlay has fully shown.
        if (isOverlay_) return;
        // The start-up screen shows before the shared state exists.
        if (auto* a = game::Application::currentOrNull()) a->cursor.hide();
        key_controller::releaseAll();
        return;
    }
    if (e.phase != "did") return;
    platform::trace::line((isOverlay_ ? "overlay " : "scene ") + sceneName());
    key_controller::takeKeys(*this, isOverlay_ ? key_controller::Layer::Overlay : key_controller::Layer::Screen);
    onShown(e);
}

void GameScene::hide(platform::SceneEvent& e) {
    if (e.phase == "will") {
        if (isOverlay_) platform::trace::line("overlay closed " + sceneName());
        key_controller::releaseKeys(*this);
        onHiding();
        // Runs after onHiding, so a timer that hook adds to the collection is ended here too.
        timer = display_helpers::cancelTimers(timer);
        Runtime::current().animations().cancel(animationTag());
        return;
    }
    if (e.phase != "did") return;
    onHidden();
    // The manager destroys an overlay by itself once it is hidden.
    if (!isOverlay_) Runtime::current().scenes().discard(sceneName());
}

void GameScene::destroy(platform::SceneEvent&) {
    key_controller::releaseKeys(*this);
    onDestroy();
}

bool GameScene::backPressed() {
    if (!isOverlay_) return true;
    game::application().cursor.hide();
    sounds::playSound("click", sound_channels::channel::click, true);
    // Only asks for the closing; key release and timer cleanup follow when the manager sends the
    // hide events.
    Runtime::current().scenes().hideOverlay();
    return true;
}

platform::TimerHandle GameScene::keep(platform::TimerHandle handle, const std::string& name) {
    if (name.empty())
        timer.add(handle);
    else
        timer.set(name, handle);
    return handle;
}

platform::TimerHandle GameScene::after(double delayMs, platform::TimerCallback fn, const std::string& name) {
    cancelTimer(name);
    return keep(Runtime::current().timers().after(delayMs, std::move(fn), view()), name);
}

platform::TimerHandle GameScene::every(double periodMs, platform::TimerCallback fn, int times,
                                       const std::string& name) {
    // Cancelling comes before the new timer starts: a second call named "x" ends the first "x",
    // while unnamed timers pile up side by side.
    cancelTimer(name);
    return keep(Runtime::current().timers().every(periodMs, std::move(fn), times, view()), name);
}

void GameScene::cancelTimer(const std::string& name) {
    if (name.empty()) return;
    timer.set(name, display_helpers::cancelTimer(timer.get(name)));
}

}  // namespace screens
