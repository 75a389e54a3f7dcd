// The key controller: turns raw keys into the game's six actions through a mapping the player can set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "global.h"
#include "platform/events.h"

namespace keyController {

// The controller's state; one instance lives in the application object.
struct State {
    std::vector<game::KeyRecord> key_setup;                // the mapping, in mapping order
    std::optional<std::vector<game::KeyRecord>> array_key;  // the actions still to be assigned during setup
    bool isCompleteSetup = false;
    bool isStartSetup = false;
    std::string sceneName;  // the current scene at the last key-down
    platform::ListenerId rawKeyListener = 0;
};

}  // namespace keyController
