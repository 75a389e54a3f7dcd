// The contract every screen of the game follows on top of the engine's scenes.
#pragma once

#include <optional>
#include <string>

#include "global.h"
#include "platform/scenes.h"

namespace scripts {

class GameScene : public platform::Scene {
  public:
    // The platform's back key while this screen owns the keys; true when consumed.
    virtual bool backPressed() { return true; }
    // The closing of an overlay above this screen.
    virtual void hideOverlay() {}
    // Application hooks; a screen that has none lets the event pass (no value).
    virtual std::optional<bool> exitGame() { return std::nullopt; }
    virtual std::optional<bool> pauseGame() { return std::nullopt; }
    virtual std::optional<bool> resumeGame() { return std::nullopt; }

    // A full screen takes the keys over from whatever layer had them: called as it starts to show.
    static void clearScreenFlags() {
        game::Global& g = game::global();
        g.isShowOverlay = g.isShowPopup = g.isShowScene = false;
    }

    // The scene's own name, used to remove it once it has been hidden.
    const std::string& namefile() const { return sceneName(); }

    void overlayHidden(platform::Scene&) override { hideOverlay(); }
};

}  // namespace scripts
