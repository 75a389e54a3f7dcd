// The key setup screen "key_setup": the player gives a hardware key to each of the six actions, then
// confirms or starts over; a tap anywhere keeps the default keys instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/scene_names.h"
#include "ui/bitmap_text.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "screens/screen.h"

namespace screens {

class KeySetupScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kKeySetup;
    static constexpr double kHoldResetMs = 5000;  // a key held this long discards the keys given so far
    static constexpr double kNoticeFadeMs = 400;
    static constexpr double kNoticeStayMs = 1500;

    // The pictures the key setup shows as it opens (its fonts' sheets): the start-up decodes them ahead when
    // the key setup comes first.
    static std::vector<std::string> pictureFiles(const bitmap_text::Fonts& fonts);

    bool backPressed() override;
    bool onKeyAction(const key_controller::KeyAction& e) override;

    std::shared_ptr<platform::Rect> background;
    std::shared_ptr<bitmap_text::Text> title, prompt, keyName, btnPlay;
    std::shared_ptr<platform::Group> exitNotice;
    std::shared_ptr<platform::Rect> exitNoticeBox;
    std::shared_ptr<bitmap_text::Text> exitNoticeText;
    bool exitNoticeShown = false;  // the exit notice is showing: a second back press quits
    bool configuring = false;

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onSetupKey(const key_controller::KeyAction& event);
    bool onTouch(platform::TouchEvent& e);
    void askFor(const std::string& action);  // black prompt for the next action
    void warn(const std::string& text);      // red prompt
    void showKeyName(const std::string& text);
    void hideKeyName();
    void showExitNotice();
    void leaveWithDefaults();

    bool leaving_ = false;
    bool asking_ = false;  // a key for an action has been asked for: the back key is a key from then on
};

}  // namespace screens
