// Choosing and pressing a screen's buttons with the key controller's actions through the pointer cursor;
// every screen and dialog with key-reachable buttons keeps one of these.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/key_controller.h"
#include "platform/display.h"
#include "platform/events.h"

namespace focus {

class KeyFocus {
  public:
    KeyFocus() = default;
    KeyFocus(const KeyFocus&) = delete;
    KeyFocus& operator=(const KeyFocus&) = delete;

    // The focusable buttons in key order; indexes are 1-based, as stepButtonIndex counts them.
    std::vector<std::weak_ptr<platform::DisplayObject>> buttons;
    int defaultIndex = 1;        // the button keys reach first
    std::optional<int> current;  // none until a key chose a button
    // The screen's one handler: "began" gives the pressed look, "ended" acts as if the button was tapped.
    std::function<void(int index, const std::string& phase)> onPress;
    std::function<void()> onBack;    // the screen's own back action, as back begins
    std::function<bool()> isActive;  // e.g. "my dialog has popped in"; absent: always

    // Which arrow pair steps through the buttons; the other pair only shows the cursor. A list laid out
    // top to bottom steps with up and down.
    enum class Steps { LeftRight, UpDown };
    Steps steps = Steps::LeftRight;
    // When set, takes the place of onBack: every phase of back, for a screen that shows the press.
    std::function<void(key_controller::Phase phase)> onBackKey;
    // Buttons that act in place (a switch) keep the cursor after "select" so the player can press again;
    // absent: the cursor hides once a button acted.
    std::function<bool(int index)> keepsCursor;

    // Starts taking the keys its owner hands it (call when the screen has finished opening): forgets the
    // choice and hides the cursor.
    void attach();
    void detach();
    bool isAttached() const { return attached_; }

    // A key its owner hands it, while attached; true when it was used.
    bool handle(const key_controller::KeyAction& e);
    // One key controller action; true when it was used.
    bool handle(key_controller::Action action, key_controller::Phase phase);
    // The cursor on the chosen button, or on the default one when none is chosen yet (which it becomes),
    // without stepping: what a show key does.
    void showCurrent();

    // The button's centre on screen, where the cursor's tip goes.
    static platform::Point centre(const platform::DisplayObject& button);

  private:
    std::shared_ptr<platform::DisplayObject> button(int index) const;
    void showAt(int index, bool slide);
    bool attached_ = false;
};

}  // namespace focus
