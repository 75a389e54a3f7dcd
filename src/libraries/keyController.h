// The key controller: turns raw keys into the game's six actions through a mapping the player can set.
//
// Screens never read raw keys. They listen on the runtime to the event named "keyController", a
// platform::CustomEvent whose `data` holds:
//   keyName      the hardware key's name, as the platform spells it
//   status_key   the raw phase, "down" or "up"
//   phase        "began"/"ended" in normal use, "setup" while keys are being assigned; absent while the
//                mapping is cleared and assignment has not started
//   key          {name, keyName, keyCode, isNotController}: the mapping record of the key, in normal use and
//                with result "confirm"; a key no action holds gets a record named after itself with
//                isNotController true. keyName and keyCode are left out when the record has none.
//   result       with phase "setup" only: "not_allowed", "identical", "set_key", "last_key" or "confirm"
//   keyIdentical with "identical": the action that already holds this key
//   keyNext      with "not_allowed", "identical" and "set_key": the record the next released key will get
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "global.h"
#include "platform/events.h"

namespace keyController {

inline const std::string eventName = "keyController";
inline const std::string keySetupFile = "key_setup.sys";

// The controller's state; one instance lives in the application object.
struct State {
    std::vector<game::KeyRecord> key_setup;                 // the mapping, in mapping order
    std::optional<std::vector<game::KeyRecord>> array_key;  // the actions still to be assigned during setup
    bool isCompleteSetup = false;
    bool isStartSetup = false;
    std::optional<std::string> sceneName;  // the current scene at the last key-down; none before the first
    platform::ListenerId rawKeyListener = 0;
    // Lives as long as this state: the raw key listener stays on the runtime and must go quiet once the
    // application that set it up is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// Loads "key_setup.sys" into the mapping (complete, nothing pending) or, when there is no readable JSON
// file, installs the defaults and clears them; then listens to the runtime's raw keys. A file of the wrong
// shape is repaired record by record from the defaults. Calling it again replaces the earlier listener.
void setupKey(const std::vector<game::KeyRecord>& defaults);
// Copies the defaults over the mapping index by index and makes it usable. Writes nothing.
void setKeyDefault(const std::vector<game::KeyRecord>& defaults);
// Unassigns every action and makes them all pending, assignment not started. No effect on an empty mapping.
void clearKeySetup();
// Starts assigning: from now on released keys go to the pending actions in order.
void startSetup();
// Writes the mapping to "key_setup.sys" and makes it usable, even when the write fails. No effect on an
// empty mapping.
void saveSetup();
// Whether the mapping is usable.
bool getStageSetup();
// The first record of the mapping, if there is one.
std::optional<game::KeyRecord> getKeyFirst();

}  // namespace keyController
