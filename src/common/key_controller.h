// The key controller: turns raw keys into the game's six actions through a mapping the player can set, and
// keeps the stack of key owners that decides who hears them.
//
// Every key becomes one KeyAction. It is published on the runtime under `eventName` for whoever watches,
// and handed to the key owners: the top owner first, and on down for as long as each hands it on. The
// platform's back key takes the same road: its press reaches each owner as backPressed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace key_controller {

inline const std::string eventName = "key_controller";
inline const std::string keySetupFile = "key_setup.sys";

// One action of the key mapping and the hardware key that triggers it.
struct KeyRecord {
    std::string name;                    // "left", "right", "up", "down", "select", "back"
    std::optional<std::string> keyName;  // absent while unassigned
    std::optional<int> keyCode;          // recorded when assigned on the setup screen
    bool isUnmapped = false;             // a stand-alone record for a key that no action holds
};

// The six actions a key can be given, and None for a key that has none of them.
enum class Action { None, Left, Right, Up, Down, Select, Back };
// The raw key's own phase.
enum class KeyState { Down, Up };
// What the key is to the controller: Began and Ended in normal use, Setup while keys are being assigned;
// None while the mapping is cleared and assignment has not started.
enum class Phase { None, Began, Ended, Setup };
// What a key did to the assignment, with phase Setup.
enum class SetupResult { None, NotAllowed, Identical, SetKey, LastKey, Confirm };

// The spellings the mapping file and the trace use: "left" ... "back" ("" for None), "down"/"up",
// "began"/"ended"/"setup" ("" for None), "not_allowed", "identical", "set_key", "last_key", "confirm".
const char* actionName(Action action);
const char* stateName(KeyState state);
const char* phaseName(Phase phase);
const char* resultName(SetupResult result);
// The action a mapping record's name stands for; None for a name that is no action's.
Action actionNamed(const std::string& name);

struct KeyAction : platform::Event {
    std::string keyName;  // the hardware key's name, as the platform spells it
    KeyState state = KeyState::Down;
    Phase phase = Phase::None;
    // The platform's own back key ("deleteBack" is the backspace that stands for it on a desktop), as
    // opposed to a key the player mapped to the back action.
    bool isBackKey = false;
    // In normal use and with result Confirm: the mapping record of the key; a key no action holds gets a
    // record named after itself with isUnmapped true.
    std::optional<KeyRecord> key;
    SetupResult result = SetupResult::None;
    std::string keyIdentical;          // with Identical: the action that already holds this key
    std::optional<KeyRecord> keyNext;  // with NotAllowed, Identical, SetKey: the next to assign

    KeyAction() : Event(eventName) {}
    // The action the key stands for, by the name of its record (so that with an empty mapping a key named
    // like an action still stands for it); None when it has none.
    Action action() const { return key ? actionNamed(key->name) : Action::None; }
    bool isDown() const { return state == KeyState::Down; }
    // The platform's back key pressed while no keys are being assigned: the owners hear it as backPressed,
    // never as a key action.
    bool isBackPress() const { return isBackKey && isDown() && phase != Phase::Setup; }
};

// Who can hold the keys; the flags the screens read are made from these.
enum class Layer { Screen, Popup, Overlay, Keyboard };

// A screen, dialog, overlay or keyboard that can hold the keys. It takes them when it opens and gives them
// back when it closes; it also gives them back when it is destroyed, so the stack never holds a dead one.
class Owner {
  public:
    Owner() = default;
    virtual ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    // One key while this owner is on top, or handed on to it: true when used up, false hands it on to the
    // owner beneath.
    virtual bool onKeyAction(const KeyAction&) { return true; }
    // A back press of the platform's back key (KeyAction::isBackPress), by the same rule. Its release in
    // normal use reaches nobody: the press has done what back does.
    virtual bool backPressed() { return true; }
    // Another owner has just taken the keys from this one: a held key's release will not come here.
    virtual void keysTaken() {}
    // Whether level play stands still while this owner is on the stack.
    virtual bool pausesPlay() const { return false; }
    // How the trace names this owner: its type unless it says otherwise.
    virtual std::string keyOwnerName() const;
};

// Puts the owner on top (moving it there when it already holds a place).
void takeKeys(Owner& owner, Layer layer);
// Gives the place of `from` on the stack to `to`, so that whatever stands above keeps the keys; without a
// place to give, `to` goes on top.
void passKeys(Owner& from, Owner& to, Layer layer);
// Takes the owner off the stack wherever it stands; nothing when it is not there.
void releaseKeys(Owner& owner);
// Empties the stack: a full screen that starts to show takes the keys over from every layer.
void releaseAll();
bool isOnTop(const Owner& owner);
bool holdsKeys(const Owner& owner);
// Whether an owner of the layer is on the stack.
bool hasLayer(Layer layer);
inline bool isDialogShown() {
    return hasLayer(Layer::Popup);
}
inline bool isOverlayShown() {
    return hasLayer(Layer::Overlay);
}
inline bool isScreenShown() {
    return hasLayer(Layer::Screen);
}
bool isPlayPaused();
// Hands a back press down the stack from the top, as the platform's back key does; true when an owner used
// it.
bool routeBackKey();

// While a text is typed on a physical keyboard, the keys that edit it (Backspace, Return, Escape, the
// typing keys) belong to the text: they make no action and are no back key. The text's owner says which
// keys those are; empty: none.
using TypingKeys = std::function<bool(const platform::KeyEvent&)>;
void setTypingKeys(TypingKeys takes);
bool isTypingKey(const platform::KeyEvent& raw);

// The controller's state; one instance lives in the application object, and the controller works on the
// newest one, found through the runtime.
struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::vector<KeyRecord> mapping;                         // the player's keys, one record per action
    std::optional<std::vector<KeyRecord>> actionsToAssign;  // the actions still to be assigned during setup
    bool isCompleteSetup = false;
    bool isStartSetup = false;
    std::optional<std::string> sceneName;  // the current scene at the last key-down; none before the first
    platform::ListenerId rawKeyListener = 0;
    struct Holder {
        Owner* owner;
        Layer layer;
    };
    std::vector<Holder> owners;  // bottom first
    TypingKeys typingKeys;
    std::string tracedOwners;  // the stack as the trace last showed it
};

// The state of the running game: the newest one made while the runtime lives, null when there is none.
State* currentState();

// The mapping the game starts with: the arrows, "center" for select and "buttonX" for back.
const std::vector<KeyRecord>& defaultMapping();

// Loads "key_setup.sys" into the mapping (complete, nothing pending) or, when there is no readable JSON
// file, installs the defaults and clears them; then listens to the runtime's raw keys. A file of the wrong
// shape is repaired record by record from the defaults. Calling it again replaces the earlier listener.
void installKeys(const std::vector<KeyRecord>& defaults);
// Copies the defaults over the mapping index by index and makes it usable. Writes nothing.
void useDefaultKeys(const std::vector<KeyRecord>& defaults);
// Unassigns every action and makes them all pending, assignment not started. No effect on an empty mapping.
void clearMapping();
// Starts assigning: from now on released keys go to the pending actions in order.
void startSetup();
// Writes the mapping to "key_setup.sys" and makes it usable, even when the write fails. No effect on an
// empty mapping.
void saveMapping();
// Whether the mapping is usable.
bool isMappingUsable();
// The first record of the mapping, if there is one.
std::optional<KeyRecord> firstMappedKey();

}  // namespace key_controller
