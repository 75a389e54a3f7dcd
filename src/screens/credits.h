// The credits overlay "credits" over the main menu: the title picture, the version and the
// publisher notice, closed by its button, by "select" on that button or by the back key.
#pragma once

#include <memory>

#include "common/scene_names.h"
#include "ui/bitmap_text.h"
#include "platform/button.h"
#include "platform/display.h"
#include "ui/focus.h"
#include "screens/screen.h"

namespace screens {

class CreditsScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kCredits;

    bool onKeyAction(const key_controller::KeyAction& e) override;

    std::shared_ptr<platform::Rect> dimmer;
    std::shared_ptr<platform::Group> panel;
    std::shared_ptr<platform::Image> frame, titlePicture;
    std::shared_ptr<bitmap_text::Text> title, version, publisher;
    std::shared_ptr<platform::ImageButton> btnClose;
    focus::KeyFocus keyFocus;  // the close button alone

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void press(const std::string& phase, bool inside);
};

}  // namespace screens
