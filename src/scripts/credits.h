// The credits overlay "scripts.credits" over the main menu: the title picture, the version and the
// publisher notice, closed by its button, by "select" on that button or by the back key.
#pragma once

#include <memory>

#include "libraries/libBmf.h"
#include "platform/button.h"
#include "platform/display.h"
#include "scripts/focus.h"
#include "scripts/scene.h"

namespace scripts {

class CreditsScene : public GameScene {
  public:
    static constexpr const char* kName = "scripts.credits";

    bool onKeyAction(const keyController::KeyAction& e) override;

    std::shared_ptr<platform::Rect> bgmodal;
    std::shared_ptr<platform::Group> groupCredits;
    std::shared_ptr<platform::Image> frame, titlegame;
    std::shared_ptr<libBmf::Text> title, version, publisher;
    std::shared_ptr<platform::ImageButton> btnClose;
    focus::KeyFocus keyFocus;  // the close button alone

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void press(const std::string& phase, bool inside);
};

}  // namespace scripts
