// Play input: the touch gestures on the whole screen, the mapped keys with their auto-repeat, and the
// pause button. Live input becomes the play's recorded inputs; applyInput carries out one of them.
#include <algorithm>
#include <cmath>

#include "app/application.h"
#include "common/key_controller.h"
#include "ui/buttons.h"
#include "platform/runtime.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/play_controller.h"
#include "game/jewels.h"

namespace game {

namespace {

using platform::Runtime;

constexpr const char* kRepeatTimer = "keyRepeat";

// The play's key for a key action, if it is one the play records: the mapped directions and select, and
// the desktop's space bar while no action holds it.
std::optional<replay::Key> playKey(const key_controller::KeyAction& event) {
    using key_controller::Action;
    switch (event.action()) {
        case Action::Left: return replay::Key::Left;
        case Action::Right: return replay::Key::Right;
        case Action::Up: return replay::Key::Up;
        case Action::Down: return replay::Key::Down;
        case Action::Select: return replay::Key::Select;
        default: break;
    }
    if (event.key && event.key->isUnmapped && event.keyName == "space") return replay::Key::Drop;
    return std::nullopt;
}

// A position in whole play units, as recordings keep it.
int16_t wholeUnits(float v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

}  // namespace

void PlayController::attachInput() {
    key_controller::takeKeys(*this, key_controller::Layer::Screen);
    if (touchSurface && !touchSurface->hasTableListener("touch")) {
        // The touch surface is the controller's own child: it cannot outlive `this`.
        display_helpers::claimListener("touch", touchSurface, [this](platform::Event& e) {
            onTouch(static_cast<platform::TouchEvent&>(e));
            return true;
        });
    }
}

void PlayController::detachInput() {
    if (touchSurface) display_helpers::releaseListener("touch", touchSurface);
    dragX_.reset();
    dragY_.reset();
    touchBegan_.reset();
    sideMoved_ = false;
}

void PlayController::moveSideways(int dir, bool withSound) {
    auto column = fallingColumn;
    if (!column) return;
    hideControlsHint();
    if (dir < 0)
        column->moveLeft();
    else
        column->moveRight();
    if (withSound) sounds::playSound("move", sound_channels::channel::move, false);
}

// One row down by the player: a column already resting locks sooner (at once from a key, half a period
// from a drag) instead of waiting out the fall period.
void PlayController::stepDown(bool fromKey) {
    auto column = fallingColumn;
    if (!column) return;
    hideControlsHint();
    if (!column->moveDown()) {
        fallFrames = fromKey ? period() : static_cast<int>(std::floor(period() * 0.5));
        return;
    }
    sounds::playSound("move", sound_channels::channel::move, false);
    if (!column->canMoveDown()) sounds::playSound("collide", sound_channels::channel::collide, true);
}

// Gestures are measured in the play's own units, so a drag of one cell moves the column one cell however
// the window has scaled the play.
platform::Point PlayController::inPlayUnits(float x, float y) const {
    return playArea ? playArea->fromScreen({x, y}) : platform::Point{x, y};
}

void PlayController::takeInput(replay::Input input) {
    // Nothing more reaches a play that has ended, and watching takes no live input.
    if (ended_ || isWatching()) return;
    input.frame = playFrame_ + 1;
    recording_.inputs.push_back(input);
}

bool PlayController::onTouch(platform::TouchEvent& e) {
    replay::Input input;
    const std::string& phase = e.phase;
    if (phase == "began")
        input.kind = replay::InputKind::TouchBegan;
    else if (phase == "moved")
        input.kind = replay::InputKind::TouchMoved;
    else if (phase == "ended")
        input.kind = replay::InputKind::TouchEnded;
    else
        input.kind = replay::InputKind::TouchCancelled;
    const platform::Point at = inPlayUnits(e.x, e.y), start = inPlayUnits(e.xStart, e.yStart);
    input.x = wholeUnits(at.x);
    input.y = wholeUnits(at.y);
    input.xStart = wholeUnits(start.x);
    input.yStart = wholeUnits(start.y);
    takeInput(input);
    return true;
}

void PlayController::applyInput(const replay::Input& input) {
    using replay::InputKind;
    if (input.kind == InputKind::KeyDown || input.kind == InputKind::KeyUp) {
        applyKey(input.key, input.kind == InputKind::KeyDown);
        return;
    }
    const platform::Point at{static_cast<float>(input.x), static_cast<float>(input.y)};
    const platform::Point start{static_cast<float>(input.xStart), static_cast<float>(input.yStart)};
    if (input.kind == InputKind::TouchBegan) {
        dragX_ = start.x;
        dragY_ = start.y;
        touchBegan_ = playFrame_;
        sideMoved_ = false;
        return;
    }
    if (input.kind == InputKind::TouchMoved) {
        if (!dragX_ || !dragY_) dragX_ = start.x, dragY_ = start.y;
        if (!touchBegan_) touchBegan_ = playFrame_;
        if (!acceptsMoves || !columnFalls()) return;
        const float dx = at.x - *dragX_, dy = at.y - *dragY_;
        if (std::fabs(dx) > std::fabs(dy)) {
            if (std::fabs(dx) > kStepX) {
                moveSideways(dx > 0 ? 1 : -1);
                sideMoved_ = true;
                tapTurns = false;
                dragX_ = at.x;
            }
        } else if (dy > kStepY) {
            stepDown(false);
            tapTurns = false;
            dragY_ = at.y;
        }
        return;
    }
    if (input.kind == InputKind::TouchEnded) {
        // Whole frames against the limit, so that no rounding of times decides a flick.
        const uint32_t frames = playFrame_ - touchBegan_.value_or(playFrame_);
        const bool quick = static_cast<double>(frames) * 1000 < kFlickMs * kFrameRate;
        if (acceptsMoves && columnFalls()) {
            const float dx = at.x - start.x, dy = at.y - start.y;
            if (!sideMoved_ && quick && std::fabs(dy) > kStepY &&
                std::fabs(dx) < kFlickWidth)
                hardDrop();
            if (tapTurns && std::fabs(dx) < kTapRadius && std::fabs(dy) < kTapRadius) turn();
            tapTurns = true;
        }
    }
    // "ended", "cancelled": the next touch starts afresh.
    dragX_.reset();
    dragY_.reset();
    touchBegan_.reset();
    sideMoved_ = false;
}

void PlayController::turn() {
    if (!fallingColumn) return;
    hideControlsHint();
    fallingColumn->rotate();
    sounds::playSound("change", sound_channels::channel::change, true);
}

void PlayController::cancelRepeat() {
    timers.set(kRepeatTimer, display_helpers::cancelTimer(timers.get(kRepeatTimer)));
}

// The held key acts on whatever column is current, so it keeps steering the next one once it spawns;
// while nothing falls its steps do nothing.
void PlayController::startRepeat(std::function<void()> step, double every) {
    cancelRepeat();
    auto once = [this, step](platform::TimerEvent&) {
        if (acceptsMoves && columnFalls()) step();
    };
    timers.set(kRepeatTimer, clock_->timers().after(
                                 kRepeatDelayMs,
                                 [this, once, every](platform::TimerEvent& e) {
                                     once(e);
                                     timers.set(kRepeatTimer,
                                                clock_->timers().every(every, once, 0, weak_from_this()));
                                 },
                                 weak_from_this()));
}

void PlayController::keysTaken() {
    backDown_ = false;
    // A held key's release will not come here: it counts as released now, in the recording too, so that
    // what the pause dialog or an overlay did to the play is there when the play is watched.
    if (heldKey_) {
        replay::Input release;
        release.kind = replay::InputKind::KeyUp;
        release.key = *heldKey_;
        takeInput(release);
        heldKey_.reset();
    }
}

void PlayController::onKey(const key_controller::KeyAction& event) {
    using key_controller::Action;
    using key_controller::Phase;
    if (isWatching()) return;
    const Phase phase = event.phase;
    // The back key pauses: no part of the play.
    if (event.action() == Action::Back) {
        if (phase == Phase::Began) {
            backDown_ = pauseButton && pauseButton->isEnabled();
            onPauseButton("began");
        } else if (phase == Phase::Ended) {
            if (backDown_) onPauseButton("ended");
            backDown_ = false;
        }
        return;
    }
    const std::optional<replay::Key> key = playKey(event);
    if (!key || (phase != Phase::Began && phase != Phase::Ended)) return;
    replay::Input input;
    input.kind = phase == Phase::Began ? replay::InputKind::KeyDown : replay::InputKind::KeyUp;
    input.key = *key;
    if (phase == Phase::Began)
        heldKey_ = *key;
    else if (heldKey_ == *key)
        heldKey_.reset();
    takeInput(input);
}

void PlayController::applyKey(replay::Key key, bool down) {
    using replay::Key;
    if (!down) {
        cancelRepeat();
        if (acceptsMoves) {
            tapTurns = true;
            sideMoved_ = false;
        }
        return;
    }
    if (!acceptsMoves || !columnFalls()) return;
    switch (key) {
        case Key::Left:
        case Key::Right: {
            const int dir = key == Key::Left ? -1 : 1;
            moveSideways(dir);
            startRepeat([this, dir] { moveSideways(dir); }, kRepeatMs);
            sideMoved_ = true;
            tapTurns = false;
            break;
        }
        case Key::Down:
            stepDown(true);
            startRepeat([this] { stepDown(true); }, kRepeatDownMs);
            tapTurns = false;
            break;
        case Key::Select:
        case Key::Up:  // up is what a desktop player tries first to turn the jewels
            turn();
            break;
        case Key::Drop:  // space drops, as on every desktop game of falling blocks
            hardDrop();
            break;
    }
}

void PlayController::onPauseButton(const std::string& phase, bool inside, bool byTouch) {
    if (!pauseButton) return;
    const Application& a = app_;
    const buttons::PressLook look{a.screenWidth - 130, a.screenHeight - 70, 1, 1, buttons::kPressShift};
    // A disabled button still lets go of its pressed look, but does not press or act.
    if (phase == "began" && !pauseButton->isEnabled()) return;
    const buttons::PressStep step = buttons::press(*pauseButton, look, phase, inside);
    if (step == buttons::PressStep::Began && byTouch) app_.cursor.hide();
    if (step != buttons::PressStep::Released || !pauseButton->isEnabled()) return;
    sounds::playSound("click", sound_channels::channel::click, true);
    pause();
}

}  // namespace game
