// The greedy player's steering half: finds the play controller, plans each new column once and presses
// the mapped keys that take it there.
#include "autoplay/autoplay.h"

#include <functional>
#include <memory>

#include "app/application.h"
#include "common/key_controller.h"
#include "platform/runtime.h"
#include "game/play_controller.h"
#include "game/jewels.h"

namespace autoplay {

namespace {

// The hardware key the mapping gives an action: the player's own mapping when it is usable, else the
// game's default one.
std::string rawKey(key_controller::Action action) {
    auto holds = [action](const key_controller::KeyRecord& r) { return key_controller::actionNamed(r.name) == action; };
    if (game::Application* a = game::applicationOrNull()) {
        if (key_controller::State* s = a->keyControllerState.get(); s && s->isCompleteSetup)
            for (const key_controller::KeyRecord& r : s->mapping)
                if (holds(r) && r.keyName) return *r.keyName;
        for (const key_controller::KeyRecord& r : key_controller::defaultMapping())
            if (holds(r) && r.keyName) return *r.keyName;
    }
    return key_controller::actionName(action);
}

game::PlayController* findIn(platform::DisplayObject& object) {
    if (auto* g = dynamic_cast<game::PlayController*>(&object)) return g;
    if (auto* group = dynamic_cast<platform::Group*>(&object))
        for (const auto& child : group->children())
            if (game::PlayController* g = findIn(*child)) return g;
    return nullptr;
}

Column valuesOf(const jewels::FallingColumn& column) {
    Column out{};
    for (int i = 0; i < 3; ++i) out[i] = column.jewels[i] ? column.jewels[i]->value : 0;
    return out;
}

}  // namespace

game::PlayController* findPlayController(platform::Runtime& rt) {
    return findIn(rt.stage());
}

game::PlayController* Player::controller(platform::Runtime& rt) {
    auto known = controller_.lock();
    if (known && !known->isRemoved()) return static_cast<game::PlayController*>(known.get());
    game::PlayController* found = findPlayController(rt);
    controller_ = found ? found->shared_from_this() : nullptr;
    return found;
}

void Player::release(platform::Runtime& rt) {
    if (held_.empty()) return;
    rt.input().queueKey(held_, "up");
    held_.clear();
}

void Player::frame(platform::Runtime& rt) {
    // Every press lasts one frame: the key goes up on the frame after it went down.
    if (!held_.empty()) return release(rt);
    game::Application* app = game::applicationOrNull();
    game::PlayController* play = controller(rt);
    if (!app || !play || !play->board || !play->fallingColumn) return;
    if (key_controller::isDialogShown() || key_controller::isPlayPaused() || !play->acceptsMoves ||
        !play->isFalling())
        return;
    if (play->outcome()) return;
    const jewels::FallingColumn& column = *play->fallingColumn;
    Column now = valuesOf(column);
    if (!steer_ || steer_->spawn != play->spawnCount()) {
        Plan p = plan(play->board->values(), now, column.row, column.col, column.clearing);
        steer_ = Steer{play->spawnCount(), p.col, column.clearing ? now : cycled(now, p.cycles)};
    }
    using key_controller::Action;
    Action action = Action::Down;
    if (now != steer_->order) {
        action = Action::Select;
    } else if (column.col != steer_->col) {
        bool right = column.col < steer_->col;
        if (!(right ? column.canMoveRight() : column.canMoveLeft())) {
            // Something blocks the way at the rows the column has reached: plan again from here next frame.
            steer_.reset();
            return;
        }
        action = right ? Action::Right : Action::Left;
    }
    held_ = rawKey(action);
    rt.input().queueKey(held_, "down");
}

void play(platform::Runtime& rt, double ms) {
    Player player;
    double end = rt.now() + ms;
    while (static_cast<double>(rt.frame() + 1) * platform::Runtime::kFrameMs <= end + 1e-6) {
        // The last frame lets go of whatever is held.
        if (static_cast<double>(rt.frame() + 2) * platform::Runtime::kFrameMs > end + 1e-6)
            player.release(rt);
        else
            player.frame(rt);
        rt.stepFrame();
    }
}

}  // namespace autoplay
