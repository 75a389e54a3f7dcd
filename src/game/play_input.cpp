// Play input: the touch gestures on the whole screen, the mapped keys with their auto-repeat, and the
// pause button.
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

bool PlayController::onTouch(platform::TouchEvent& e) {
    const std::string& phase = e.phase;
    const platform::Point at = inPlayUnits(e.x, e.y), start = inPlayUnits(e.xStart, e.yStart);
    if (phase == "began") {
        dragX_ = start.x;
        dragY_ = start.y;
        touchBegan_ = e.time;
        sideMoved_ = false;
        return true;
    }
    if (phase == "moved") {
        if (!dragX_ || !dragY_) dragX_ = start.x, dragY_ = start.y;
        if (!touchBegan_) touchBegan_ = e.time;
        if (!acceptsMoves || !columnFalls()) return true;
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
        return true;
    }
    if (phase == "ended") {
        const double begun = touchBegan_.value_or(e.time);
        if (acceptsMoves && columnFalls()) {
            const float dx = at.x - start.x, dy = at.y - start.y;
            if (!sideMoved_ && e.time - begun < kFlickMs && std::fabs(dy) > kStepY &&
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
    return true;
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
    cancelRepeat();
    backDown_ = false;
}

void PlayController::onKey(const key_controller::KeyAction& event) {
    using key_controller::Action;
    using key_controller::Phase;
    const Phase phase = event.phase;
    const Action name = event.action();
    if (phase == Phase::Ended && name != Action::Back) cancelRepeat();

    if (phase == Phase::Began) {
        if (name == Action::Back) {
            backDown_ = pauseButton && pauseButton->isEnabled();
            onPauseButton("began");
            return;
        }
        if (!acceptsMoves || !columnFalls()) return;
        if (name == Action::Left || name == Action::Right) {
            const int dir = name == Action::Left ? -1 : 1;
            moveSideways(dir);
            startRepeat([this, dir] { moveSideways(dir); }, kRepeatMs);
            sideMoved_ = true;
            tapTurns = false;
        } else if (name == Action::Down) {
            stepDown(true);
            startRepeat([this] { stepDown(true); }, kRepeatDownMs);
            tapTurns = false;
        } else if (name == Action::Select || name == Action::Up) {
            // Up is what a desktop player tries first to turn the jewels.
            turn();
        } else if (event.key && event.key->isUnmapped && event.keyName == "space") {
            // Space drops, as on every desktop game of falling blocks, unless the player gave it an action.
            hardDrop();
        }
        return;
    }
    if (phase == Phase::Ended) {
        if (name == Action::Back) {
            if (backDown_) onPauseButton("ended");
            backDown_ = false;
        } else if (acceptsMoves) {
            tapTurns = true;
            sideMoved_ = false;
        }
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
