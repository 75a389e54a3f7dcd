// The level a play is asked for, as it travels to the play scene in the scene manager's parameters and on
// to the level play controller.
#pragma once

#include <any>
#include <memory>

#include "game/replay.h"

namespace game {

struct PlayRequest {
    int world = 1;
    int level = 1;
    // Set: the play is this recording played again for the player to watch, not a play of their own.
    std::shared_ptr<const replay::Recording> watch;

    // The request a scene was opened with; without one, level 1 of world 1.
    static PlayRequest fromParams(const std::any& params) {
        const auto* request = std::any_cast<PlayRequest>(&params);
        return request ? *request : PlayRequest{};
    }
};

}  // namespace game
