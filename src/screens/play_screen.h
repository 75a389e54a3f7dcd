// The play scene "play", host of the level play controller. It plays the level given in its
// parameters (game::PlayRequest), or watches the recording they carry, with the replay viewer over it.
#pragma once

#include <memory>

#include "common/scene_names.h"
#include "game/replay.h"
#include "platform/runtime.h"
#include "screens/screen.h"

namespace game {
class PlayController;
}
namespace replay_viewer {
class Viewer;
}

namespace screens {

class PlayScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kPlay;

    void hideOverlay() override;
    bool backPressed() override;
    std::optional<bool> pauseGame() override;

    std::shared_ptr<game::PlayController> groupGame;
    // The play that just ended watched again from its result dialog: a controller of its own over the
    // ended one, which keeps its result and choices for when the watching is over. None otherwise.
    std::shared_ptr<game::PlayController> watchGame;
    // Over the play while a recording is watched; none otherwise.
    std::shared_ptr<replay_viewer::Viewer> viewer;

  private:
    // Watches the play that just ended, from its result dialog.
    void watchEndedPlay();
    // The viewer over the controller that watches: from the result dialog its way out brings the dialog
    // back, from the level select it goes back there, on the watched level.
    void openViewer(game::PlayController& watching);
    void leaveViewer();
    void closeViewer();
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onHidden() override;
    void onDestroy() override;
};

}  // namespace screens
