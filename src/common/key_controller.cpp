// The key controller: the saved mapping, the assignment of keys to actions and the raw key handler.
#include "common/key_controller.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>

#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/trace.h"

namespace key_controller {
namespace {

using nlohmann::json;

constexpr std::pair<Action, const char*> kActionNames[] = {
    {Action::Left, "left"}, {Action::Right, "right"},   {Action::Up, "up"},
    {Action::Down, "down"}, {Action::Select, "select"}, {Action::Back, "back"},
};

State& state() {
    return *currentState();
}

json fileRecord(const KeyRecord& r) {
    json j = {{"name", r.name}};
    if (r.keyName) j["keyName"] = *r.keyName;
    if (r.keyCode) j["keyCode"] = *r.keyCode;
    return j;
}

const KeyRecord* holderOf(const std::vector<KeyRecord>& mapping, const std::string& keyName) {
    for (const KeyRecord& r : mapping)
        if (r.keyName == keyName) return &r;
    return nullptr;
}

const KeyRecord* actionOf(const std::vector<KeyRecord>& mapping, const std::string& name) {
    for (const KeyRecord& r : mapping)
        if (r.name == name) return &r;
    return nullptr;
}

const std::string* nonEmptyText(const json& record, const char* member) {
    auto it = record.find(member);
    if (it == record.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    return &it->get_ref<const std::string&>();
}

std::optional<int> keyCodeOf(const json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) return std::nullopt;
    return static_cast<int>(d);
}

// One saved record. The file is written in mapping order, so a record without a usable name takes the
// name of the default at its place, and an action without a usable key takes its default key. nullopt when
// nothing can be made of it.
std::optional<KeyRecord> loadRecord(const json& j, size_t index, const std::vector<KeyRecord>& defaults,
                                    bool& repaired) {
    const KeyRecord* atPlace = index < defaults.size() ? &defaults[index] : nullptr;
    if (!j.is_object()) {
        repaired = true;
        return atPlace ? std::optional<KeyRecord>(*atPlace) : std::nullopt;
    }
    KeyRecord r;
    if (const std::string* name = nonEmptyText(j, "name")) {
        r.name = *name;
    } else if (atPlace) {
        r.name = atPlace->name;
        repaired = true;
    } else {
        repaired = true;
        return std::nullopt;
    }
    if (const std::string* keyName = nonEmptyText(j, "keyName")) {
        r.keyName = *keyName;
        auto code = j.find("keyCode");
        if (code != j.end()) {
            r.keyCode = keyCodeOf(*code);
            if (!r.keyCode) repaired = true;
        }
    } else {
        repaired = true;
        if (const KeyRecord* d = actionOf(defaults, r.name)) r.keyName = d->keyName, r.keyCode = d->keyCode;
    }
    return r;
}

std::vector<KeyRecord> loadMapping(const json& saved, const std::vector<KeyRecord>& defaults) {
    if (!saved.is_array()) {
        std::fprintf(stderr, "%s is not a list of keys; using the default keys\n", keySetupFile.c_str());
        return defaults;
    }
    std::vector<KeyRecord> mapping;
    bool repaired = false;
    for (size_t i = 0; i < saved.size(); ++i)
        if (auto r = loadRecord(saved[i], i, defaults, repaired)) mapping.push_back(std::move(*r));
    if (repaired) std::fprintf(stderr, "%s had keys of the wrong shape; repaired\n", keySetupFile.c_str());
    return mapping;
}

bool isPlatformBackKey(const std::string& keyName) {
    return keyName == "back" || keyName == "deleteBack";
}

// Fills in what the state makes of the key. False when the key must produce no event at all.
bool describe(State& s, const platform::KeyEvent& raw, bool down, KeyAction& e) {
    // A usable mapping wins over everything else, so that installing the defaults in the middle of an
    // assignment can never let later key presses rewrite the mapping.
    if (s.isCompleteSetup) {
        const KeyRecord* held = holderOf(s.mapping, raw.keyName);
        e.phase = down ? Phase::Began : Phase::Ended;
        e.key = held ? *held : KeyRecord{raw.keyName, raw.keyName, raw.nativeKeyCode, true};
        return true;
    }
    if (s.isStartSetup && s.actionsToAssign && !s.actionsToAssign->empty()) {
        std::vector<KeyRecord>& pending = *s.actionsToAssign;
        e.phase = Phase::Setup;
        // The platform's back key must always mean back: no other action may take it. On a desktop it is
        // Escape or Backspace, what a player presses for back, so the back action may.
        if (e.isBackKey && actionNamed(pending.front().name) != Action::Back) {
            e.result = SetupResult::NotAllowed;
            e.keyNext = pending.front();
            return true;
        }
        if (const KeyRecord* held = holderOf(s.mapping, raw.keyName)) {
            e.result = SetupResult::Identical;
            e.keyIdentical = held->name;
            e.keyNext = pending.front();
            return true;
        }
        // The key is given on release, so that a key held down can still be taken back by the hold timer
        // of the setup screen.
        if (!down) {
            for (KeyRecord& r : s.mapping) {
                if (r.name != pending.front().name) continue;
                r.keyName = raw.keyName;
                r.keyCode = raw.nativeKeyCode;
                break;
            }
            pending.erase(pending.begin());
        }
        if (pending.empty()) {
            e.result = SetupResult::LastKey;
        } else {
            e.result = SetupResult::SetKey;
            e.keyNext = pending.front();
        }
        return true;
    }
    if (s.isStartSetup) {
        const KeyRecord* held = holderOf(s.mapping, raw.keyName);
        if (!held) return false;
        e.phase = Phase::Setup;
        e.result = SetupResult::Confirm;
        e.key = *held;
        return true;
    }
    return true;  // cleared and waiting: the bare key, which the setup screen takes as "start assigning"
}

// The stack, bottom first, each time it has changed since the last line.
void traceOwners(State& s) {
    if (!platform::trace::isOn()) return;
    std::string now = "owners";
    for (const State::Holder& h : s.owners) now += (now.size() > 6 ? " > " : " ") + h.owner->keyOwnerName();
    if (now == s.tracedOwners) return;
    s.tracedOwners = now;
    platform::trace::line(now);
}

// Walks the owners from the top down while each hands the call on. The stack may change under the walk
// (an owner closes, another opens), so each owner is looked up again before it is called.
template <class F>
bool handDown(State& s, F call) {
    const std::vector<State::Holder> snapshot = s.owners;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (!holdsKeys(*it->owner)) continue;
        if (call(*it->owner)) return true;
    }
    return false;
}

void onRawKey(State& s, const platform::KeyEvent& raw) {
    if (raw.keyName.empty() || isTypingKey(raw)) return;
    const bool down = raw.phase == "down";
    if (!down && raw.phase != "up") return;
    platform::Runtime& rt = platform::Runtime::current();
    if (down) s.sceneName = rt.scenes().currentName();
    KeyAction e;
    e.keyName = raw.keyName;
    e.state = down ? KeyState::Down : KeyState::Up;
    e.isBackKey = isPlatformBackKey(raw.keyName);
    if (!describe(s, raw, down, e)) return;
    // A key pressed on one screen must not act on the next one when it is released there.
    if (s.sceneName != rt.scenes().currentName()) return;
    rt.dispatchEvent(e);
    // The release of the platform's back key in normal use goes to nobody: its press was a back press.
    const bool heard = !(e.isBackKey && e.phase == Phase::Ended);
    std::string usedBy = "nobody";
    if (heard) {
        handDown(s, [&e, &usedBy](Owner& o) {
            if (!(e.isBackPress() ? o.backPressed() : o.onKeyAction(e))) return false;
            if (platform::trace::isOn()) usedBy = o.keyOwnerName();
            return true;
        });
    }
    if (platform::trace::isOn()) {
        const std::string name = e.key ? e.key->name : "";
        platform::trace::line("key " + e.keyName + " " + stateName(e.state) + " " + name + " " +
                              phaseName(e.phase) + " " + resultName(e.result) + " -> " + usedBy);
    }
}

}  // namespace

void setTypingKeys(TypingKeys takes) {
    if (State* s = currentState()) s->typingKeys = std::move(takes);
}

bool isTypingKey(const platform::KeyEvent& raw) {
    const State* s = currentState();
    return s && s->typingKeys && s->typingKeys(raw);
}

const char* actionName(Action action) {
    for (const auto& [a, name] : kActionNames)
        if (a == action) return name;
    return "";
}

Action actionNamed(const std::string& name) {
    for (const auto& [a, spelling] : kActionNames)
        if (name == spelling) return a;
    return Action::None;
}

const char* stateName(KeyState state) {
    return state == KeyState::Down ? "down" : "up";
}

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::Began:
            return "began";
        case Phase::Ended:
            return "ended";
        case Phase::Setup:
            return "setup";
        case Phase::None:
            break;
    }
    return "";
}

const char* resultName(SetupResult result) {
    switch (result) {
        case SetupResult::NotAllowed:
            return "not_allowed";
        case SetupResult::Identical:
            return "identical";
        case SetupResult::SetKey:
            return "set_key";
        case SetupResult::LastKey:
            return "last_key";
        case SetupResult::Confirm:
            return "confirm";
        case SetupResult::None:
            break;
    }
    return "";
}

State::State() {
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    if (rt->find<State>()) std::fprintf(stderr, "a second key controller state replaces the first\n");
    rt->enter(*this);
}

State::~State() {
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    if (rawKeyListener) rt->removeEventListener(rawKeyListener);
    rt->leave(*this);
}

State* currentState() {
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    return rt ? rt->find<State>() : nullptr;
}

Owner::~Owner() {
    releaseKeys(*this);
}

std::string Owner::keyOwnerName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

void takeKeys(Owner& owner, Layer layer) {
    State* s = currentState();
    if (!s) return;
    const bool wasOnTop = isOnTop(owner);
    Owner* below = s->owners.empty() ? nullptr : s->owners.back().owner;
    releaseKeys(owner);
    s->owners.push_back({&owner, layer});
    traceOwners(*s);
    if (below && !wasOnTop) below->keysTaken();
}

void releaseKeys(Owner& owner) {
    State* s = currentState();
    if (!s || !std::erase_if(s->owners, [&owner](const State::Holder& h) { return h.owner == &owner; }))
        return;
    traceOwners(*s);
}

void passKeys(Owner& from, Owner& to, Layer layer) {
    State* s = currentState();
    if (!s) return;
    releaseKeys(to);
    for (State::Holder& h : s->owners)
        if (h.owner == &from) {
            h = {&to, layer};
            traceOwners(*s);
            return;
        }
    takeKeys(to, layer);
}

void releaseAll() {
    if (State* s = currentState()) {
        s->owners.clear();
        traceOwners(*s);
    }
}

bool isOnTop(const Owner& owner) {
    const State* s = currentState();
    return s && !s->owners.empty() && s->owners.back().owner == &owner;
}

bool holdsKeys(const Owner& owner) {
    const State* s = currentState();
    return s && std::any_of(s->owners.begin(), s->owners.end(),
                            [&owner](const State::Holder& h) { return h.owner == &owner; });
}

bool hasLayer(Layer layer) {
    const State* s = currentState();
    return s && std::any_of(s->owners.begin(), s->owners.end(),
                            [layer](const State::Holder& h) { return h.layer == layer; });
}

bool isPlayPaused() {
    const State* s = currentState();
    return s && std::any_of(s->owners.begin(), s->owners.end(),
                            [](const State::Holder& h) { return h.owner->pausesPlay(); });
}

bool routeBackKey() {
    State* s = currentState();
    return s && handDown(*s, [](Owner& o) { return o.backPressed(); });
}

const std::vector<KeyRecord>& defaultMapping() {
    static const std::vector<KeyRecord> mapping = {{"left", "left"},     {"right", "right"},
                                                   {"up", "up"},         {"down", "down"},
                                                   {"select", "center"}, {"back", "buttonX"}};
    return mapping;
}

void installKeys(const std::vector<KeyRecord>& defaults) {
    State& s = state();
    platform::Runtime& rt = platform::Runtime::current();
    if (auto saved = rt.files().readJson(keySetupFile, platform::BaseDir::Documents)) {
        s.mapping = loadMapping(*saved, defaults);
        s.actionsToAssign.reset();
        s.isCompleteSetup = true;
        s.isStartSetup = false;
    } else {
        useDefaultKeys(defaults);
        clearMapping();
    }
    if (s.rawKeyListener) rt.removeEventListener(s.rawKeyListener);
    // The state removes this listener when it goes, so the listener needs no hold on it.
    s.rawKeyListener = rt.addEventListener("key", [](platform::Event& e) {
        auto* key = dynamic_cast<platform::KeyEvent*>(&e);
        State* s = currentState();
        if (key && s) onRawKey(*s, *key);
        return false;  // the platform's own handling of the key goes on
    });
}

void useDefaultKeys(const std::vector<KeyRecord>& defaults) {
    State& s = state();
    if (s.mapping.size() < defaults.size()) s.mapping.resize(defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) s.mapping[i] = defaults[i];
    s.isCompleteSetup = true;
}

void clearMapping() {
    State& s = state();
    if (s.mapping.empty()) return;
    for (KeyRecord& r : s.mapping) {
        r.keyName.reset();
        r.keyCode.reset();
    }
    s.actionsToAssign = s.mapping;
    s.isCompleteSetup = false;
    s.isStartSetup = false;
}

void startSetup() {
    state().isStartSetup = true;
}

void saveMapping() {
    State& s = state();
    if (s.mapping.empty()) return;
    json saved = json::array();
    for (const KeyRecord& r : s.mapping) saved.push_back(fileRecord(r));
    if (!platform::Runtime::current().files().saveJson(keySetupFile, saved))
        std::fprintf(stderr, "%s could not be saved\n", keySetupFile.c_str());
    s.isCompleteSetup = true;
}

bool isMappingUsable() {
    return state().isCompleteSetup;
}

std::optional<KeyRecord> firstMappedKey() {
    const State& s = state();
    if (s.mapping.empty()) return std::nullopt;
    return s.mapping.front();
}

}  // namespace key_controller
