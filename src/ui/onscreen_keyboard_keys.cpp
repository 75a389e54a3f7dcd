// The keyboard's keys from a remote (moving a highlight, select presses it) and from a computer's keyboard
// (typed text, Backspace, Return, Escape and pasting).
#include <algorithm>
#include <cmath>

#include "ui/onscreen_keyboard.h"
#include "platform/device.h"
#include "platform/keynames.h"
#include "platform/runtime.h"

namespace onscreen_keyboard {

namespace {

constexpr double kNavigationDelayMs = 500, kNavigationRepeatMs = 120;

bool isArrow(key_controller::Action action) {
    using key_controller::Action;
    return action == Action::Left || action == Action::Right || action == Action::Up ||
           action == Action::Down;
}

}  // namespace

// ---- Navigation

void Keyboard::resetNavigation() {
    if (auto k = highlighted()) k->face->setFillColor(k->resting);
    currentRowKey_ = 1;
    currentKeyInRow_.reset();
}

std::shared_ptr<Keyboard::Key> Keyboard::highlighted() const {
    if (!currentKeyInRow_ || currentRowKey_ < 1 || currentRowKey_ > static_cast<int>(rows_.size()))
        return nullptr;
    const auto& row = rows_[static_cast<size_t>(currentRowKey_ - 1)];
    if (*currentKeyInRow_ < 1 || *currentKeyInRow_ > static_cast<int>(row.size())) return nullptr;
    return row[static_cast<size_t>(*currentKeyInRow_ - 1)];
}

std::string Keyboard::highlightedLabel() const {
    auto k = highlighted();
    return k ? k->def.label : "";
}

std::optional<platform::Point> Keyboard::keyCentre(const std::string& label) const {
    for (const auto& row : rows_)
        for (const auto& key : row)
            if (key->def.label == label) return key->group->toScreen({0, 0});
    return std::nullopt;
}

void Keyboard::highlight(int row, int index) {
    if (auto k = highlighted()) k->face->setFillColor(k->resting);
    currentRowKey_ = row;
    currentKeyInRow_ = index;
    if (auto k = highlighted()) k->face->setFillColor(kHighlight);
}

void Keyboard::move(key_controller::Action direction) {
    if (rows_.empty()) return;
    if (!currentKeyInRow_) {
        highlight(currentRowKey_, 1);
        return;
    }
    using key_controller::Action;
    if (direction == Action::Left || direction == Action::Right) {
        moveHorizontal(direction == Action::Right ? 1 : -1);
    } else {
        moveVertical(direction == Action::Down ? 1 : -1);
    }
}

// Reading order: past a row's end to the next row's start, and back; the very first and last keys stay.
void Keyboard::moveHorizontal(int step) {
    int rowCount = static_cast<int>(rows_.size());
    int keysInRow = static_cast<int>(rows_[static_cast<size_t>(currentRowKey_ - 1)].size());
    int row = currentRowKey_, index = *currentKeyInRow_ + step;
    if (index > keysInRow) {
        if (row == rowCount) return;
        ++row;
        index = 1;
    } else if (index < 1) {
        if (row == 1) return;
        --row;
        index = static_cast<int>(rows_[static_cast<size_t>(row - 1)].size());
    }
    highlight(row, index);
}

// To the key of the next row whose centre is nearest; of two equally near, the right one.
void Keyboard::moveVertical(int step) {
    int row = currentRowKey_ + step;
    if (row < 1 || row > static_cast<int>(rows_.size())) return;
    float centre = highlighted()->group->x;
    const auto& keys = rows_[static_cast<size_t>(row - 1)];
    int best = 1;
    float bestDistance = INFINITY;
    for (size_t i = 0; i < keys.size(); ++i) {
        float d = std::abs(keys[i]->group->x - centre);
        if (d <= bestDistance + 0.01f) {
            best = static_cast<int>(i) + 1;
            bestDistance = std::min(d, bestDistance);
        }
    }
    highlight(row, best);
}

void Keyboard::startNavigationRepeat(key_controller::Action direction) {
    navigationRepeat_.cancel();
    auto& timers = platform::Runtime::current().timers();
    navigationRepeat_ = timers.after(
        kNavigationDelayMs,
        [this, direction, &timers](platform::TimerEvent&) {
            navigationRepeat_ = timers.every(
                kNavigationRepeatMs, [this, direction](platform::TimerEvent&) { move(direction); }, 0, view_);
        },
        view_);
}

bool Keyboard::onKeyAction(const key_controller::KeyAction& e) {
    const key_controller::Action action = e.action();
    if (isArrow(action)) {
        if (!e.isDown()) {
            navigationRepeat_.cancel();
        } else if (!okHeld_) {
            move(action);
            startNavigationRepeat(action);
        }
    } else if (action == options_.keyControllerOk) {
        if (e.isDown())
            pressHighlighted();
        else
            releaseHighlighted();
    } else if (action == key_controller::Action::Back && e.isDown()) {
        hide();
    }
    return true;  // nothing beneath the keyboard moves while it is open
}

void Keyboard::pressHighlighted() {
    if (auto key = highlighted()) {
        okHeld_ = true;
        pressKey(*key);
    }
}

void Keyboard::releaseHighlighted() {
    std::shared_ptr<Key> key = highlighted();  // held: acting may rebuild the layout
    if (!key || !okHeld_) return;
    okHeld_ = false;
    letGo(*key);
    actKey(*key);
    if (auto still = highlighted(); still && isOpen_) still->face->setFillColor(kHighlight);
}

bool Keyboard::backPressed() {
    hide();
    return true;
}

void Keyboard::keysTaken() {
    navigationRepeat_.cancel();
    okHeld_ = false;
}

// ---- A computer's keyboard

bool Keyboard::isTyping() const {
    return listening_ && input_ != nullptr;
}

bool Keyboard::takesTypingKey(const platform::KeyEvent& raw) const {
    const std::string& name = raw.keyName;
    if (raw.phase == "up")
        return std::find(typingKeysDown_.begin(), typingKeysDown_.end(), name) != typingKeysDown_.end();
    if (!isTyping()) return false;
    // A remote's select key shares Return's name; it presses the highlighted key instead.
    if (name == "center") return platform::isReturnKey(raw.nativeKeyCode);
    return name == "deleteBack" || name == "back" || name == "space" || name.size() == 1;
}

void Keyboard::onTypingKey(const platform::KeyEvent& raw) {
    const std::string& name = raw.keyName;
    auto held = std::find(typingKeysDown_.begin(), typingKeysDown_.end(), name);
    if (raw.phase == "up") {
        // The name stays listed until the key goes down again, so that the key controller, which hears
        // this release after the keyboard, still leaves it alone.
        if (held == typingKeysDown_.end()) return;
        if (name == "deleteBack") stopDeleteRepeat();
        if (name == "center" && okHeld_) {
            releaseHighlighted();  // Return typed the lit key as it went down; now it is let go
        } else if ((name == "back" || name == "center") && isTyping()) {
            // Return and Escape close the keyboard as they are let go: closed at the key-down, the rest of
            // that key-down, which the key controller hears after the keyboard, was no typing key any more
            // and pressed the name box again, which opened the keyboard again.
            hide();
            if (name == "center") sendKeyEvent("release", "action", "enter");
        }
        return;
    }
    if (raw.phase != "down") return;
    if (!takesTypingKey(raw)) {
        if (held != typingKeysDown_.end()) typingKeysDown_.erase(held);
        return;
    }
    if (held == typingKeysDown_.end()) typingKeysDown_.push_back(name);
    if (name == "deleteBack") {
        deleteChar();
        startDeleteRepeat();
    } else if (name == "center" && highlighted()) {
        // Return is select too: on a highlighted key it types that key; with none, it finishes as it is let go.
        pressHighlighted();
    } else if (name == "v" && raw.isCtrlDown) {
        std::string clip = platform::Runtime::current().device().clipboardText();
        type(clip.substr(0, clip.find_first_of("\r\n")));
    }
}

void Keyboard::onTypedText(const std::string& text) {
    if (isTyping()) type(text);
}

}  // namespace onscreen_keyboard
