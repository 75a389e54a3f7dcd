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
    auto holds = [action](const game::KeyRecord& r) { return key_controller::actionNamed(r.name) == action; };
    if (game::Application* a = game::Application::currentOrNull()) {
        if (key_controller::State* s = a->keyControllerState.get(); s && s->isCompleteSetup)
            for (const game::KeyRecord& r : s->key_setup)
                if (holds(r) && r.keyName) return *r.keyName;
        for (const game::KeyRecord& r : a->global.key_controller)
            if (holds(r) && r.keyName) return *r.keyName;
    }
    return key_controller::actionName(action);
}

game::Game* findIn(platform::DisplayObject& object) {
    if (auto* g = dynamic_cast<game::Game*>(&object)) return g;
    if (auto* group = dynamic_cast<platform::Group*>(&object))
        for (const auto& child : group->children())
            if (game::Game* g = findIn(*child)) return g;
    return nullptr;
}

Column valuesOf(const jewels::Column& column) {
    Column out{};
    for (int i = 0; i < 3; ++i) out[i] = column.tiles[i] ? column.tiles[i]->value : 0;
    return out;
}

}  // namespace

game::Game* findGame(platform::Runtime& rt) {
    return findIn(rt.stage());
}

game::Game* Player::game(platform::Runtime& rt) {
    auto known = game_.lock();
    if (known && !known->isRemoved()) return static_cast<game::Game*>(known.get());
    game::Game* found = findGame(rt);
    game_ = found ? found->shared_from_this() : nullptr;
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
    game::Application* a = game::Application::currentOrNull();
    game::Game* g = game(rt);
    if (!a || !g || !g->board || !g->current_tiles_view) return;
    if (a->global.isShowPopup() || a->global.isPause() || !g->isTouch || !g->isFalling()) return;
    if (g->outcome()) return;
    const jewels::Column& column = *g->current_tiles_view;
    Column now = valuesOf(column);
    if (!steer_ || steer_->spawn != g->spawnCount()) {
        Plan p = plan(g->board->values(), now, column.row, column.col, column.getClear());
        steer_ = Steer{g->spawnCount(), p.col, column.getClear() ? now : cycled(now, p.cycles)};
    }
    using key_controller::Action;
    Action action = Action::Down;
    if (now != steer_->order) {
        action = Action::Select;
    } else if (column.col != steer_->col) {
        bool right = column.col < steer_->col;
        if (!(right ? column.checkRight() : column.checkLeft())) {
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
