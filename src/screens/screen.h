// The base of every screen of the game: the engine's scene steps done once for all of them, the screen's
// own timers and animation tag, and its place on the key owners' stack.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/key_controller.h"
#include "common/display_helpers.h"
#include "platform/runtime.h"
#include "platform/scenes.h"

namespace game {
class Application;
}

namespace screens {

class GameScene : public platform::Scene, public key_controller::Owner {
  public:
    // The scene manager's current scene, when it is one of the game's screens.
    static GameScene* current();

    // The engine's steps. A full screen hides the cursor and takes the keys over from whatever layer had
    // them as it starts to show, and joins the key owners once it has shown; on hiding it leaves them, its
    // timers and animations stop, and once hidden it is removed. An overlay does the same above the screen
    // beneath, which keeps its place.
    void create(platform::SceneEvent& e) final;
    void show(platform::SceneEvent& e) final;
    void hide(platform::SceneEvent& e) final;
    void destroy(platform::SceneEvent& e) final;
    void overlayHidden(platform::Scene&) final { hideOverlay(); }

    // The platform's back key while this screen holds the keys: a screen eats it, an overlay closes.
    bool backPressed() override;
    // The closing of an overlay above this screen.
    virtual void hideOverlay() {}
    // Application hooks; a screen that has none lets the event pass (no value).
    virtual std::optional<bool> exitGame() { return std::nullopt; }
    virtual std::optional<bool> pauseGame() { return std::nullopt; }
    virtual std::optional<bool> resumeGame() { return std::nullopt; }

    // The application the screen belongs to: the context it hands on to the dialogs, the board and what
    // else it makes. Taken from the runtime when the screen is made; the start-up screen, which makes it,
    // takes it on first use.
    game::Application& app();

    bool isOverlay() const { return isOverlay_; }
    std::string keyOwnerName() const override { return sceneName(); }

    // The screen's timers, under list indices or under names: all of them end when it starts hiding, and
    // none outlives it, so their callbacks may use the screen. A named one replaces the timer of its name.
    platform::TimerHandle after(double delayMs, platform::TimerCallback fn, const std::string& name = "");
    platform::TimerHandle every(double periodMs, platform::TimerCallback fn, int times,
                                const std::string& name = "");
    void cancelTimer(const std::string& name);
    display_helpers::TimerCollection timer;
    // The tag of the screen's animations, cancelled when it starts hiding.
    const std::string& animationTag() const { return sceneName(); }
    // Wraps a callback that refers back to this screen, so that it runs only while the screen is on stage.
    template <class F>
    auto guarded(F fn) const {
        return platform::guarded(view(), std::move(fn));
    }

  protected:
    // The screen's own content: built once per visit, shown, about to hide, hidden, destroyed.
    virtual void onCreate(platform::SceneEvent&) {}
    virtual void onShown(platform::SceneEvent&) {}
    virtual void onHiding() {}
    virtual void onHidden() {}
    virtual void onDestroy() {}

  private:
    platform::TimerHandle keep(platform::TimerHandle handle, const std::string& name);
    bool isOverlay_ = false;
    game::Application* app_ = nullptr;
};

// Makes the screen known to the scene manager under its name (Screen::kName).
template <class Screen>
void registerScreen(platform::Runtime& rt) {
    rt.scenes().registerScene(Screen::kName, [] { return std::make_unique<Screen>(); });
}

}  // namespace screens
