// Key focus over a screen's buttons: arrows choose, select presses, the cursor shows the choice.
#include "ui/focus.h"

#include "app/application.h"
#include "platform/trace.h"
#include "game/saved_state.h"

namespace focus {

void KeyFocus::attach() {
    current.reset();
    game::application().cursor.hide();
    attached_ = true;
}

void KeyFocus::detach() {
    attached_ = false;
}

bool KeyFocus::handle(const key_controller::KeyAction& e) {
    if (!attached_ || !e.key) return false;
    return handle(e.action(), e.phase, e.keyName);
}

platform::Point KeyFocus::centre(const platform::DisplayObject& b) {
    const platform::Bounds box = b.screenBounds();
    return {(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
}

std::shared_ptr<platform::DisplayObject> KeyFocus::button(int index) const {
    if (index < 1 || index > int(buttons.size())) return nullptr;
    auto b = buttons[size_t(index - 1)].lock();
    return b && !b->isRemoved() ? b : nullptr;
}

void KeyFocus::showAt(int index, bool slide) {
    auto b = button(index);
    if (!b) return;
    const platform::Point p = centre(*b);
    platform::trace::line("focus " + std::to_string(index) + " " + b->name);
    cursor::Cursor& cursor = game::application().cursor;
    if (slide)
        cursor.setPosition(p.x, p.y);
    else
        cursor.show(p.x, p.y);
}

void KeyFocus::showCurrent() {
    if (!current) current = defaultIndex;
    showAt(*current, false);
}

bool KeyFocus::handle(const std::string& action, const std::string& phase, const std::string& keyName) {
    if (isActive && !isActive()) return false;
    if (onBackKey && (action == "back" || action == "deleteBack")) {
        onBackKey(phase, keyName);
        return true;
    }
    if (buttons.empty() && action != "back") return false;
    cursor::Cursor& cursor = game::application().cursor;
    const int count = int(buttons.size());
    const bool upDown = steps == Steps::UpDown;
    const std::string previous = upDown ? "up" : "left", next = upDown ? "down" : "right";
    if (phase == "began") {
        if (action == previous || action == next) {
            current = current ? saved_state::stepButtonIndex(*current, count,
                                                             action == next ? "next" : "previous", true)
                              : defaultIndex;
            showAt(*current, true);
            return true;
        }
        if (action == "left" || action == "right" || action == "up" || action == "down") {
            showCurrent();
            return true;
        }
        if (action == "select") {
            if (cursor.isShown() && current) {
                if (onPress) onPress(*current, "began");
                cursor.effectPress();
            }
            return true;
        }
        if (action == "back") {
            if (onBack) onBack();
            return true;
        }
        return false;
    }
    if (phase == "ended" && action == "select") {
        if (cursor.isShown() && current) {
            const int index = *current;
            if (!keepsCursor || !keepsCursor(index)) cursor.hide();
            if (onPress) onPress(index, "ended");
        } else if (!cursor.isShown()) {
            showCurrent();
        }
        return true;
    }
    return false;
}

}  // namespace focus
