// The play scene "scripts.playgame", host of the level play controller.
#pragma once

#include <memory>

#include "platform/runtime.h"
#include "scripts/scene.h"

namespace game {
// Only a forward declaration, since the shared_ptr member below accepts an incomplete type. Code
// that reaches into groupGame, or gives it a new Game, has to include the class's own header as
// well.
class Game;
}

namespace scripts {

void registerPlaygame(platform::Runtime& rt);

class PlaygameScene : public GameScene {
  public:
    void create(platform::SceneEvent& e) override;
    void show(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;
    void destroy(platform::SceneEvent& e) override;
    void hideOverlay() override;
    bool backPressed() override;
    std::optional<bool> pauseGame() override;

    std::shared_ptr<game::Game> groupGame;
};

}  // namespace scripts
