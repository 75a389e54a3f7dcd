// The level a play is asked for, as it travels to the play scene in the scene manager's parameters and on
// to the level play controller.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/replay.h"

namespace game {

// A listed game of several plays, watched one after another, and the screen the player came from.
struct WatchedRun {
    std::vector<std::shared_ptr<const replay::Recording>> plays;  // in the order played, at least one
    int64_t listedScore = 0;                                      // the score the list shows for it
    // Where leaving leads, and what that screen is opened with (it comes back as it was).
    std::string returnScene;
    std::any returnParams;
};

struct PlayRequest {
    int world = 1;
    int level = 1;
    // Set: the play is this recording played again for the player to watch, not a play of their own.
    std::shared_ptr<const replay::Recording> watch;
    // Set with watch, its first play: the whole run is watched.
    std::shared_ptr<const WatchedRun> run;

    // The request a scene was opened with; without one, level 1 of world 1.
    static PlayRequest fromParams(const std::any& params) {
        const auto* request = std::any_cast<PlayRequest>(&params);
        return request ? *request : PlayRequest{};
    }
};

}  // namespace game
