// The main menu "menu": the title over the shared backdrop and the bar of five buttons, driven by
// touch or by the key cursor; holding a key leads to the key setup screen, the back key asks to quit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/scene_names.h"
#include "ui/bitmap_text.h"
#include "platform/button.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "ui/focus.h"
#include "screens/screen.h"

namespace dialogs {
class SettingDialog;
class MessageDialog;
}  // namespace dialogs

namespace screens {

class MenuScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kMenu;
    static constexpr double kHintDelayMs = 5000;  // idle time before the hint
    static constexpr double kHintFadeMs = 400;
    static constexpr double kHintStayMs = 5000;
    static constexpr double kNoticeHoldMs = 2000;  // a key held this long opens the hold notice
    static constexpr int kCountdown = 3;           // then held this many seconds, the key setup opens
    static constexpr double kQuitDelayMs = 5;

    // The pictures the menu shows as it opens: the start-up decodes them ahead when the menu comes first.
    static std::vector<std::string> pictureFiles();

    bool backPressed() override;
    bool onKeyAction(const key_controller::KeyAction& e) override;

    std::shared_ptr<platform::Group> buttonBar;
    std::shared_ptr<platform::Image> barPicture;
    std::shared_ptr<platform::ImageButton> btnFacebook, btnLeaderboard, btnPlay, btnSettings, btnCredits;
    std::shared_ptr<platform::Image> titlePicture;
    std::shared_ptr<platform::Group> hint;  // shown after a while without a key
    std::shared_ptr<platform::Rect> hintBox;
    std::shared_ptr<bitmap_text::Text> hintText;
    bool isHintShown = false;
    std::shared_ptr<bitmap_text::Text> countdownText;
    std::shared_ptr<dialogs::SettingDialog> settingsDialog;
    std::shared_ptr<dialogs::MessageDialog> messageDialog;

    focus::KeyFocus keyFocus;  // facebook, leaderboard, play, setting, credits; play first
    bool exitConfirmationShown = false;  // the exit confirmation is fully shown
    bool holdNoticeOpened = false;       // the hold notice has been opened

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onDestroy() override;
    std::shared_ptr<platform::ImageButton> makeButton(const std::string& name, const std::string& file,
                                                      float w, float h, float x, float y);
    // The one handler of the buttons, for touches and for the presses keys make.
    void press(platform::ImageButton& button, const std::string& phase, bool fromTouch, bool inside = true);
    void act(platform::ImageButton& button);
    void openSocialPage();
    void holdToSetup();
    void stopHold();
    void showHint();
    void showExitConfirmation();
    void closeExitConfirmation();
    void cancelHint();
};

}  // namespace screens
