// The play scene "play", host of the level play controller. It plays the level given in its
// parameters (game::PlayRequest).
#pragma once

#include <memory>

#include "common/scene_names.h"
#include "platform/runtime.h"
#include "screens/screen.h"

namespace game {
class PlayController;
}

namespace screens {

class PlayScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kPlay;

    void hideOverlay() override;
    bool backPressed() override;
    std::optional<bool> pauseGame() override;

    std::shared_ptr<game::PlayController> groupGame;

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onHidden() override;
    void onDestroy() override;
};

}  // namespace screens
