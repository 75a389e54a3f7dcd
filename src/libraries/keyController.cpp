// The key controller: the saved mapping, the assignment of keys to actions and the raw key handler.
#include "libraries/keyController.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/runtime.h"

namespace keyController {
namespace {

using game::KeyRecord;
using nlohmann::json;

State& state() {
    return *game::application().keyControllerState;
}

json fileRecord(const KeyRecord& r) {
    json j = {{"name", r.name}};
    if (r.keyName) j["keyName"] = *r.keyName;
    if (r.keyCode) j["keyCode"] = *r.keyCode;
    return j;
}

json eventRecord(const KeyRecord& r) {
    json j = fileRecord(r);
    j["isNotController"] = r.isNotController;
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

// The platform's back key ("deleteBack" is the backspace that stands for it on a desktop) must always be
// able to leave a screen, so no action may take it.
bool isBackKey(const std::string& keyName) {
    return keyName == "back" || keyName == "deleteBack";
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

// Fills in what the state makes of the key. False when the key must produce no event at all.
bool describe(State& s, const platform::KeyEvent& raw, bool down, json& data) {
    // A usable mapping wins over everything else, so that installing the defaults in the middle of an
    // assignment can never let later key presses rewrite the mapping.
    if (s.isCompleteSetup) {
        const KeyRecord* held = holderOf(s.key_setup, raw.keyName);
        data["phase"] = down ? "began" : "ended";
        data["key"] =
            eventRecord(held ? *held : KeyRecord{raw.keyName, raw.keyName, raw.nativeKeyCode, true});
        return true;
    }
    if (s.isStartSetup && s.array_key && !s.array_key->empty()) {
        std::vector<KeyRecord>& pending = *s.array_key;
        data["phase"] = "setup";
        if (isBackKey(raw.keyName)) {
            data["result"] = "not_allowed";
            data["keyNext"] = eventRecord(pending.front());
            return true;
        }
        if (const KeyRecord* held = holderOf(s.key_setup, raw.keyName)) {
            data["result"] = "identical";
            data["keyIdentical"] = held->name;
            data["keyNext"] = eventRecord(pending.front());
            return true;
        }
        // The key is given on release, so that a key held down can still be taken back by the hold timer
        // of the setup screen.
        if (!down) {
            for (KeyRecord& r : s.key_setup) {
                if (r.name != pending.front().name) continue;
                r.keyName = raw.keyName;
                r.keyCode = raw.nativeKeyCode;
                break;
            }
            pending.erase(pending.begin());
        }
        if (pending.empty()) {
            data["result"] = "last_key";
        } else {
            data["result"] = "set_key";
            data["keyNext"] = eventRecord(pending.front());
        }
        return true;
    }
    if (s.isStartSetup) {
        const KeyRecord* held = holderOf(s.key_setup, raw.keyName);
        if (!held) return false;
        data["phase"] = "setup";
        data["result"] = "confirm";
        data["key"] = eventRecord(*held);
        return true;
    }
    return true;  // cleared and waiting: the bare key, which the setup screen takes as "start assigning"
}

void onRawKey(State& s, const platform::KeyEvent& raw) {
    if (raw.keyName.empty()) return;
    const bool down = raw.phase == "down";
    if (!down && raw.phase != "up") return;
    platform::Runtime& rt = platform::Runtime::current();
    if (down) s.sceneName = rt.scenes().currentName();
    json data = {{"keyName", raw.keyName}, {"status_key", raw.phase}};
    if (!describe(s, raw, down, data)) return;
    // A key pressed on one screen must not act on the next one when it is released there.
    if (s.sceneName != rt.scenes().currentName()) return;
    platform::CustomEvent e(eventName, std::move(data));
    rt.dispatchEvent(e);
}

}  // namespace

void setupKey(const std::vector<KeyRecord>& defaults) {
    State& s = state();
    platform::Runtime& rt = platform::Runtime::current();
    if (auto saved = rt.files().readJson(keySetupFile, platform::BaseDir::Documents)) {
        s.key_setup = loadMapping(*saved, defaults);
        s.array_key.reset();
        s.isCompleteSetup = true;
        s.isStartSetup = false;
    } else {
        setKeyDefault(defaults);
        clearKeySetup();
    }
    if (s.rawKeyListener) rt.removeEventListener(s.rawKeyListener);
    s.alive = std::make_shared<int>(0);
    s.rawKeyListener =
        rt.addEventListener("key", [&s, alive = std::weak_ptr<int>(s.alive)](platform::Event& e) {
            if (alive.expired()) return false;
            if (auto* key = dynamic_cast<platform::KeyEvent*>(&e)) onRawKey(s, *key);
            return false;  // the platform's own handling of the key goes on
        });
}

void setKeyDefault(const std::vector<KeyRecord>& defaults) {
    State& s = state();
    if (s.key_setup.size() < defaults.size()) s.key_setup.resize(defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) s.key_setup[i] = defaults[i];
    s.isCompleteSetup = true;
}

void clearKeySetup() {
    State& s = state();
    if (s.key_setup.empty()) return;
    for (KeyRecord& r : s.key_setup) {
        r.keyName.reset();
        r.keyCode.reset();
    }
    s.array_key = s.key_setup;
    s.isCompleteSetup = false;
    s.isStartSetup = false;
}

void startSetup() {
    state().isStartSetup = true;
}

void saveSetup() {
    State& s = state();
    if (s.key_setup.empty()) return;
    json saved = json::array();
    for (const KeyRecord& r : s.key_setup) saved.push_back(fileRecord(r));
    if (!platform::Runtime::current().files().saveJson(keySetupFile, saved))
        std::fprintf(stderr, "%s could not be saved\n", keySetupFile.c_str());
    s.isCompleteSetup = true;
}

bool getStageSetup() {
    return state().isCompleteSetup;
}

std::optional<KeyRecord> getKeyFirst() {
    const State& s = state();
    if (s.key_setup.empty()) return std::nullopt;
    return s.key_setup.front();
}

}  // namespace keyController
