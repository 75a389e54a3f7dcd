// Choosing and pressing a screen's buttons with the key controller's actions through the pointer cursor;
// every screen and dialog with key-reachable buttons keeps one of these.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace focus {

class KeyFocus {
  public:
    KeyFocus() = default;
    ~KeyFocus();
    KeyFocus(const KeyFocus&) = delete;
    KeyFocus& operator=(const KeyFocus&) = delete;

    // The focusable buttons in key order; indexes are 1-based, as getIndexButton counts them.
    std::vector<std::weak_ptr<platform::DisplayObject>> buttons;
    int defaultIndex = 1;        // the button keys reach first
    std::optional<int> current;  // none until a key chose a button
    // The screen's one handler: "began" gives the pressed look, "ended" acts as if the button was tapped.
    std::function<void(int index, const std::string& phase)> onPress;
    std::function<void()> onBack;    // the screen's own back action, on "began" of "back"
    std::function<bool()> isActive;  // e.g. "my dialog is open and isShowPopup"; absent: always

    // Starts listening (call when the screen has finished opening): forgets the choice and hides the
    // cursor. attach() twice keeps one listener.
    void attach();
    void detach();
    bool isAttached() const { return listener_ != 0; }

    // One key controller action; true when it was used.
    bool handle(const std::string& action, const std::string& phase);

    // The button's centre on screen, where the cursor's tip goes.
    static platform::Point centre(const platform::DisplayObject& button);

  private:
    std::shared_ptr<platform::DisplayObject> button(int index) const;
    void showAt(int index, bool slide);
    platform::ListenerId listener_ = 0;
};

}  // namespace focus
