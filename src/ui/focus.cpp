// Key focus over a screen's buttons: arrows choose, select presses, the cursor shows the choice.
#include "ui/focus.h"

#include "app/application.h"
#include "platform/trace.h"
#include "game/saved_state.h"

namespace focus {

// With the choice forgotten, the next arrow key lands on defaultIndex instead of stepping on from
// an old button.
void KeyFocus::attach() {
    current.reset();
    game::application().cursor.hide();
    attached_ = true;
}

// Only stops the keys; the choice and the arrow stay as they are.
void KeyFocus::detach() {
    attached_ = false;
}

bool KeyFocus::handle(const key_controller::KeyAction& e) {
    if (!attached_ || !e.key) return false;
    return handle(e.action(), e.phase);
}

platform::Point KeyFocus::centre(const platform::DisplayObject& b) {
    const platform::Bounds box = b.screenBounds();
    return {(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
}

// Takes an index from 1 and gives null when it is out of range or its button is gone or removed,
// so callers need one check.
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

// Does not slide: an arrow already shown keeps its place.
void KeyFocus::showCurrent() {
    if (!current) current = defaultIndex;
    showAt(*current, false);
}

bool KeyFocus::handle(key_controller::Action action, key_controller::Phase phase) {
    using key_controller::Action;
    using key_controller::Phase;
    if (isActive && !isActive()) return false;
    // Stands before the check for empty buttons and receives both press and release, so it works
    // on a screen without buttons.
    if (onBackKey && action == Action::Back) {
        onBackKey(phase);
        return true;
    }
    if (buttons.empty() && action != Action::Back) return false;
    cursor::Cursor& cursor = game::application().cursor;
    const int count = int(buttons.size());
    const bool upDown = steps == Steps::UpDown;
    const Action previous = upDown ? Action::Up : Action::Left, next = upDown ? Action::Down : Action::Right;
    if (phase == Phase::Began) {
        if (action == previous || action == next) {
            // Without a choice the first arrow key picks defaultIndex and does not step.
            current = current ? saved_state::stepButtonIndex(*current, count,
                                                             action == next ? "next" : "previous", true)
                              : defaultIndex;
            showAt(*current, true);
            return true;
        }
        // Arrows across the row or column move nothing; they only bring up the current choice.
        if (action == Action::Left || action == Action::Right || action == Action::Up ||
            action == Action::Down) {
            showCurrent();
            return true;
        }
        if (action == Action::Select) {
            // With the arrow hidden, the press is consumed but reaches no button; the release
            // below then reveals the choice. So after a touch, the first select shows the arrow
            // and the second one presses.
            if (cursor.isShown() && current) {
                if (onPress) onPress(*current, "began");
                cursor.effectPress();
            }
            return true;
        }
        if (action == Action::Back) {
            if (onBack) onBack();
            return true;
        }
        return false;
    }
    if (phase == Phase::Ended && action == Action::Select) {
        if (cursor.isShown() && current) {
            // Copied because onPress may run an action that attaches again and resets current.
            const int index = *current;
            // Hidden before onPress, so that an arrow shown by the button's action is not taken
            // away again.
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
