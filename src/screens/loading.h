// The start-up scene "loading": makes the application, loads modules, sounds and saved data, then opens the
// first screen.
#pragma once

#include "common/scene_names.h"
#include "screens/screen.h"

namespace screens {

class LoadingScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kLoading;

  private:
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onHidden() override;
    void loadEverything();
    // The screen the start-up opens: the key setup on a first run with a gamepad, the menu otherwise.
    const char* firstScreen();
    void openFirstScreen();
};

}  // namespace screens
