// The level a play is asked for, as it travels to the play scene in the scene manager's parameters and on
// to the level play controller.
#pragma once

#include <nlohmann/json.hpp>

namespace game {

struct PlayRequest {
    int world = 1;
    int level = 1;

    nlohmann::json toParams() const { return {{"world", world}, {"level", level}}; }
    // The request in a scene's parameters; a missing or malformed member stays at its default (level 1 of
    // world 1).
    static PlayRequest fromParams(const nlohmann::json& params) {
        PlayRequest r;
        if (!params.is_object()) return r;
        if (auto w = params.find("world"); w != params.end() && w->is_number_integer())
            r.world = w->get<int>();
        if (auto l = params.find("level"); l != params.end() && l->is_number_integer())
            r.level = l->get<int>();
        return r;
    }
};

}  // namespace game
