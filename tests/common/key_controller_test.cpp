// The key controller driven by raw keys through the real runtime: mapping, assignment, delivery and its file.
#include "common/key_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/game_harness.h"

namespace {

using nlohmann::json;

// Sends raw key names and phases into a game run by the harness and checks the one event that each
// key makes, written as a short line of text. Rig starts the game, puts a saved file in place,
// listens for the events and installs the keys; play() then runs a table of keys against the lines
// expected. The mapping lives in the app's state, so the steps of a test build on each other, and
// a test that wants a clean start makes a new Rig. Later tests also read the saved file and put
// owners on the controller's stack.
struct BareScene : platform::Scene {};

// A fresh game with two bare scenes, "a" current, that records every key_controller event as a short line.
class Rig {
  public:
    explicit Rig(std::optional<std::string> savedFile = std::nullopt) {
        for (const char* name : {"a", "b"})
            h.rt().scenes().registerScene(name, [] { return std::make_unique<BareScene>(); });
        goTo("a");
        // The file must be in place before installKeys() below, because the tests expect its
        // mapping as soon as the constructor returns. The temporary stream closes at the end of
        // this statement, so the text is on disk by then.
        if (savedFile) std::ofstream(h.docs() / key_controller::keySetupFile) << *savedFile;
        // The lambda holds this, so a Rig has to stay where it was built. The cast relies on
        // eventName being used for KeyAction events alone.
        h.rt().addEventListener(key_controller::eventName, [this](platform::Event& e) {
            seen.push_back(static_cast<key_controller::KeyAction&>(e));
            return false;
        });
        key_controller::installKeys(key_controller::defaultMapping());
    }

    void goTo(const std::string& scene) {
        // The frame after open() gives the scene change time to happen before the test sends its
        // next key.
        h.rt().scenes().open(scene);
        h.frames(1);
    }

    // What one raw key made: "none", or phase, result, keyNext, keyIdentical and key as short words.
    std::string key(const std::string& name, const std::string& phase, int code = 0) {
        // Clearing first leaves just this key's events in seen, so a test can read the full event
        // from seen.at(0) after the call.
        seen.clear();
        h.key(name, phase, code);
        if (seen.empty()) return "none";
        EXPECT_EQ(seen.size(), 1u);
        const key_controller::KeyAction& e = seen.front();
        EXPECT_EQ(e.keyName, name);
        EXPECT_EQ(key_controller::stateName(e.state), phase);
        EXPECT_EQ(e.isBackKey, name == "back" || name == "deleteBack");
        // "-" stands for an event that carries no phase, while "none" above means that no event
        // came at all. A release that assigns k1 to left reads "setup set_key next=right".
        std::string s = e.phase == key_controller::Phase::None ? "-" : key_controller::phaseName(e.phase);
        if (e.result != key_controller::SetupResult::None)
            s += std::string(" ") + key_controller::resultName(e.result);
        if (e.keyNext) s += " next=" + e.keyNext->name;
        if (!e.keyIdentical.empty()) s += " same=" + e.keyIdentical;
        if (e.key) s += " key=" + e.key->name;
        // The star marks a stand-alone record, made for a key that no action holds: "began
        // key=a*".
        if (e.key && e.key->isUnmapped) s += "*";
        return s;
    }

    // Skips the checks of key() and leaves seen uncleared; it serves tests that care about what a
    // press leads to and not about its events.
    void press(const std::string& name, int code) {
        h.key(name, "down", code);
        h.key(name, "up", code);
    }

    key_controller::State& st() { return *h.app().keyControllerState; }

    // The mapping as "name:keyName:keyCode" words.
    std::string mapping() {
        std::string s;
        for (const key_controller::KeyRecord& r : st().mapping) {
            if (!s.empty()) s += " ";
            // A code is written only when the record has one, so a default reads "left:left", an
            // assigned key "left:k1:11" and a cleared record "left:". A missing key name looks the
            // same as an empty one.
            s += r.name + ":" + r.keyName.value_or("") + (r.keyCode ? ":" + std::to_string(*r.keyCode) : "");
        }
        return s;
    }

    testing_support::GameHarness h;
    std::vector<key_controller::KeyAction> seen;
};

// The defaults carry key names but no codes. Their order is also the order in which assignment
// asks for the actions.
const std::string kDefaults = "left:left right:right up:up down:down select:center back:buttonX";
const std::string kCleared = "left: right: up: down: select: back:";

struct Step {
    std::string key, phase, expect;
    int code = 0;
};

// Steps run in order on the same rig, each from the state the one before left, so one failure can
// bring on others after it.
void play(Rig& rig, const std::vector<Step>& steps) {
    for (const Step& s : steps)
        EXPECT_EQ(rig.key(s.key, s.phase, s.code), s.expect) << s.key << " " << s.phase;
}

TEST(KeyControllerTest, FirstStartWithoutFileIsClearedAndSendsBareKeys) {
    Rig rig;
    EXPECT_FALSE(key_controller::isMappingUsable());
    EXPECT_EQ(rig.mapping(), kCleared);
    ASSERT_TRUE(rig.st().actionsToAssign);
    EXPECT_EQ(rig.st().actionsToAssign->size(), 6u);
    // Six actions are pending, but assignment starts only with startSetup(); until then keys come
    // through without a phase and change nothing in the mapping.
    EXPECT_FALSE(rig.st().isStartSetup);
    ASSERT_TRUE(key_controller::firstMappedKey());
    EXPECT_EQ(key_controller::firstMappedKey()->name, "left");
    EXPECT_FALSE(key_controller::firstMappedKey()->keyName);
    play(rig, {{"left", "down", "-"}, {"left", "up", "-"}, {"back", "down", "-"}, {"back", "up", "-"}});
    EXPECT_EQ(rig.mapping(), kCleared);
}

// Normal use: each case is a fresh start from the given file (or the defaults made usable without one).
TEST(KeyControllerTest, NormalUseNamesKeysByTheirActionOrByThemselves) {
    struct Case {
        std::optional<std::string> file;
        std::string key, began;
    } cases[] = {
        {std::nullopt, "left", "began key=left"},
        {std::nullopt, "down", "began key=down"},
        {std::nullopt, "center", "began key=select"},
        {std::nullopt, "buttonX", "began key=back"},
        {std::nullopt, "back", "began key=back*"},
        {std::nullopt, "deleteBack", "began key=deleteBack*"},
        {std::nullopt, "a", "began key=a*"},
        {"[]", "left", "began key=left*"},
        {"[]", "center", "began key=center*"},
        {R"([{"name":"select","keyName":"a","keyCode":4}])", "a", "began key=select"},
        {R"([{"name":"select","keyName":"a","keyCode":4}])", "center", "began key=center*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.value_or("defaults") + " " + c.key);
        Rig rig(c.file);
        // A start without a file leaves the mapping cleared, so the defaults are forced in. A
        // file, even "[]", gives a usable mapping by itself.
        if (!c.file) key_controller::useDefaultKeys(key_controller::defaultMapping());
        EXPECT_TRUE(key_controller::isMappingUsable());
        // The code 77 differs from the saved 4, yet "a" still finds select: keys are matched by
        // name, not by code.
        EXPECT_EQ(rig.key(c.key, "down", 77), c.began);
        const key_controller::KeyRecord key = rig.seen.at(0).key.value();
        EXPECT_EQ(key.keyName, c.key);
        // A stand-alone record carries the key's own code; mapped records carry what was saved, if anything.
        if (key.isUnmapped) {
            EXPECT_EQ(key.keyCode, 77);
        }
        // Both phase words have five letters, so substr(5) keeps " key=left" from "began key=left"
        // and the release is expected as "ended key=left".
        EXPECT_EQ(rig.key(c.key, "up", 77), "ended" + c.began.substr(5));
    }
}

// The whole life of the mapping: cleared, assigning with every result, awaiting confirmation, confirmed,
// then cleared again and the defaults forced in.
TEST(KeyControllerTest, AssignmentWalksThroughEveryState) {
    Rig rig;
    key_controller::startSetup();
    // A key is taken on its release. The press of k1 answers set_key with next still at left; the
    // release stores it and moves next to right. The platform's back keys are refused, and a key
    // already in use is reported with the action that holds it; neither moves next. From k2 on, a
    // release without its own press is enough.
    play(rig, {
                  {"back", "down", "setup not_allowed next=left"},
                  {"back", "up", "setup not_allowed next=left"},
                  {"deleteBack", "up", "setup not_allowed next=left"},
                  {"k1", "down", "setup set_key next=left", 11},
                  {"k1", "up", "setup set_key next=right", 11},
                  {"k1", "down", "setup identical next=right same=left", 11},
                  {"k1", "up", "setup identical next=right same=left", 11},
                  {"k2", "up", "setup set_key next=up", 12},
                  {"k3", "up", "setup set_key next=down", 13},
                  {"k4", "up", "setup set_key next=select", 14},
                  {"k5", "up", "setup set_key next=back", 15},
                  {"k6", "down", "setup set_key next=back", 16},
                  {"k6", "up", "setup last_key", 16},
              });
    EXPECT_EQ(rig.mapping(), "left:k1:11 right:k2:12 up:k3:13 down:k4:14 select:k5:15 back:k6:16");
    // With every action assigned the pending list is present but empty, and the mapping stays
    // unusable until saveMapping() confirms it.
    EXPECT_FALSE(key_controller::isMappingUsable());
    ASSERT_TRUE(rig.st().actionsToAssign);
    EXPECT_TRUE(rig.st().actionsToAssign->empty());

    // Awaiting confirmation: only keys that hold an action say so.
    play(rig, {{"zz", "down", "none"},
               {"zz", "up", "none"},
               {"back", "up", "none"},
               {"k5", "down", "setup confirm key=select"},
               {"k6", "up", "setup confirm key=back"}});
    EXPECT_EQ(rig.seen.at(0).key.value().keyName, "k6");
    EXPECT_FALSE(std::filesystem::exists(rig.h.docs() / key_controller::keySetupFile));

    key_controller::saveMapping();
    EXPECT_TRUE(key_controller::isMappingUsable());
    EXPECT_EQ(rig.h.rt().files().readJson(key_controller::keySetupFile, platform::BaseDir::Documents),
              json::parse(R"([{"name":"left","keyName":"k1","keyCode":11},{"name":"right","keyName":"k2",
              "keyCode":12},{"name":"up","keyName":"k3","keyCode":13},{"name":"down","keyName":"k4",
              "keyCode":14},{"name":"select","keyName":"k5","keyCode":15},{"name":"back","keyName":"k6",
              "keyCode":16}])"));
    // The old default "left" is now an unmapped key. Its release arrives without a press of its
    // own, since k1 went down in the same scene.
    play(rig, {{"k1", "down", "began key=left"},
               {"k1", "up", "ended key=left"},
               {"left", "up", "ended key=left*"}});

    // Clearing takes back a confirmed mapping too: the records stay without keys, six actions are
    // pending again and no setup is running, so k1 gives a bare event.
    key_controller::clearMapping();
    EXPECT_EQ(rig.mapping(), kCleared);
    EXPECT_FALSE(rig.st().isStartSetup);
    play(rig, {{"k1", "up", "-"}});

    key_controller::useDefaultKeys(key_controller::defaultMapping());
    EXPECT_EQ(rig.mapping(), kDefaults);
    EXPECT_EQ(rig.st().actionsToAssign->size(), 6u);  // the pending list is left as it was
    play(rig, {{"center", "up", "ended key=select"}});
}

TEST(KeyControllerTest, RestartingAndForcingDefaultsMidwayAssignNothingMore) {
    Rig rig;
    key_controller::startSetup();
    play(rig, {{"k1", "down", "setup set_key next=left"}, {"k1", "up", "setup set_key next=right"}});
    // This frees k1, which is why its release after the restart gives set_key and not identical.
    key_controller::clearMapping();
    key_controller::startSetup();
    play(rig, {{"k1", "up", "setup set_key next=right"}, {"k2", "up", "setup set_key next=up"}});
    EXPECT_EQ(rig.mapping(), "left:k1:0 right:k2:0 up: down: select: back:");

    // The defaults installed in the middle of an assignment are in force at once; releases give nothing away.
    key_controller::useDefaultKeys(key_controller::defaultMapping());
    // Without the defaults, the release of k3 would have gone to up. They take precedence over the
    // four actions still pending, so k3 is reported as an ordinary unmapped key.
    play(rig,
         {{"k3", "down", "began key=k3*"}, {"k3", "up", "ended key=k3*"}, {"up", "down", "began key=up"}});
    EXPECT_EQ(rig.mapping(), kDefaults);
}

TEST(KeyControllerTest, AKeyUpIsDeliveredOnlyInTheSceneOfTheLastKeyDown) {
    Rig rig;
    key_controller::useDefaultKeys(key_controller::defaultMapping());
    play(rig, {{"left", "up", "none"}});  // no key-down yet
    play(rig, {{"left", "down", "began key=left"}});
    // The press of left belongs to scene "a", so its release in "b" is dropped. The press of right
    // then makes "b" the scene whose releases count.
    rig.goTo("b");
    play(rig,
         {{"left", "up", "none"}, {"right", "down", "began key=right"}, {"right", "up", "ended key=right"}});
    play(rig, {{"up", "down", "began key=up"}});
    // The scenes are compared when the key comes up, so a visit elsewhere in between does not
    // cancel the release.
    rig.goTo("a");
    rig.goTo("b");
    play(rig, {{"up", "up", "ended key=up"}});  // back in the scene where it went down
}

TEST(KeyControllerTest, NamelessAndUnknownPhasesAreDroppedAndRawKeysAreNotConsumed) {
    Rig rig;
    key_controller::useDefaultKeys(key_controller::defaultMapping());
    // The press of left gives the scene a key-down, so the nameless release is dropped for its
    // empty name and not for want of an earlier press.
    play(rig, {{"left", "down", "began key=left"}, {"", "down", "none"}, {"", "up", "none"}});
    platform::KeyEvent raw;
    raw.keyName = "left";
    raw.phase = "repeat";
    rig.seen.clear();
    rig.h.rt().dispatchEvent(raw);
    EXPECT_TRUE(rig.seen.empty());
    raw.phase = "down";
    // False means that the raw key was not consumed, even though a key action was made from it.
    EXPECT_FALSE(rig.h.rt().dispatchEvent(raw));
    EXPECT_EQ(rig.seen.size(), 1u);
}

// Records what the owners' stack makes of each key: a back press, or a key action with its phase.
struct Listening : key_controller::Owner {
    std::vector<std::string> heard;
    bool onKeyAction(const key_controller::KeyAction& e) override {
        // The phase part is empty for Phase::None, which gives the "up:" of the cleared case.
        heard.push_back(std::string(key_controller::stateName(e.state)) + ":" +
                        key_controller::phaseName(e.phase));
        return true;
    }
    bool backPressed() override {
        heard.push_back("backPressed");
        return true;
    }
};

// The platform's back key has one road: outside key assignment its press is a back press and nothing else,
// and its release in normal use reaches nobody; while keys are assigned it is a key like any other.
TEST(KeyControllerTest, ThePlatformsBackKeyIsOneBackPressOutsideAssignment) {
    enum class Mode { Normal, Cleared, Assigning };
    const struct {
        Mode mode;
        const char* key;
        std::vector<std::string> heard;
    } cases[] = {
        {Mode::Normal, "back", {"backPressed"}},
        {Mode::Normal, "deleteBack", {"backPressed"}},
        {Mode::Normal, "buttonX", {"down:began", "up:ended"}},  // the key mapped to back
        {Mode::Cleared, "back", {"backPressed", "up:"}},
        {Mode::Assigning, "back", {"down:setup", "up:setup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in mode " + std::to_string(int(c.mode)));
        Rig rig;
        // Cleared needs no call, as a Rig without a saved file starts that way.
        if (c.mode == Mode::Normal) key_controller::useDefaultKeys(key_controller::defaultMapping());
        if (c.mode == Mode::Assigning) key_controller::startSetup();
        // Both owners claim whatever they hear, so an empty beneath shows that the popup owner,
        // taken last, is asked first.
        Listening beneath, top;
        key_controller::takeKeys(beneath, key_controller::Layer::Screen);
        key_controller::takeKeys(top, key_controller::Layer::Popup);
        rig.press(c.key, 0);
        EXPECT_EQ(top.heard, c.heard);
        EXPECT_TRUE(beneath.heard.empty());
    }
}

TEST(KeyControllerTest, SavedFilesOfEveryShapeGiveUsableMappings) {
    struct Case {
        std::string file;
        // Text that is not JSON leaves the mapping cleared and waiting for assignment. JSON of
        // another shape than an array gives the defaults, and an array is used as it stands, even
        // when empty or short.
        bool complete;
        std::string mapping;
    } cases[] = {
        {"{not json", false, kCleared},
        {"", false, kCleared},
        {"42", true, kDefaults},
        {"null", true, kDefaults},
        {R"({"name":"left","keyName":"a"})", true, kDefaults},
        {"[]", true, ""},
        {R"([{"name":"left","keyName":"a","keyCode":4},{"name":"back","keyName":"b","keyCode":5,"x":1}])",
         true, "left:a:4 back:b:5"},
        // Broken records: no name, not an object, wrong member types, a code out of range, one too many.
        {R"([{"keyName":"a","keyCode":1},7,{"name":"up","keyName":5,"keyCode":3},
            {"name":"down","keyName":"s","keyCode":2.0},{"name":3},
            {"name":"back","keyName":"q","keyCode":1e20},{"keyName":"z"},{"name":"extra","keyName":"e"}])",
         true, "left:a:1 right:right up:up down:s:2 select:center back:q extra:e"},
        {R"([null,{"name":"","keyName":["x"]},{"name":"up","keyName":"u","keyCode":"9"}])", true,
         "left:left right:right up:u"},
    };
    // Broken records are mended from the default at the same position. In the long case the first
    // record gets the name left and keeps a:1, while up with keyName 5 falls back to up:up and
    // loses its code 3. The code 2.0 is read as 2 and 1e20 is dropped. The seventh record has no
    // name and no default to borrow one from, so it goes, but "extra" stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Rig rig(c.file);
        EXPECT_EQ(key_controller::isMappingUsable(), c.complete);
        EXPECT_EQ(rig.mapping(), c.mapping);
        EXPECT_EQ(rig.st().actionsToAssign.has_value(), !c.complete);
    }
}

TEST(KeyControllerTest, ASavedMappingIsInForceAtTheNextStart) {
    std::string saved;
    {
        Rig rig;
        key_controller::startSetup();
        for (int i = 1; i <= 6; ++i) rig.press("k" + std::to_string(i), i);
        key_controller::saveMapping();
        // The text is copied out before the block ends the first game, so it is all that the
        // second start inherits.
        saved = *rig.h.rt().files().read(key_controller::keySetupFile, platform::BaseDir::Documents);
    }
    Rig next(saved);
    EXPECT_TRUE(key_controller::isMappingUsable());
    EXPECT_EQ(next.mapping(), "left:k1:1 right:k2:2 up:k3:3 down:k4:4 select:k5:5 back:k6:6");
    EXPECT_EQ(next.key("k5", "down"), "began key=select");
}

TEST(KeyControllerTest, AFailedSaveStillConfirmsAndAnEmptyMappingIsNeverSaved) {
    {
        Rig rig;
        // A directory under the file's name blocks the save. The mapping must still take effect in
        // memory, so k1 works as left for the rest of this run.
        std::filesystem::create_directory(rig.h.docs() /
                                          key_controller::keySetupFile);  // the rename cannot succeed
        key_controller::startSetup();
        for (int i = 1; i <= 6; ++i) rig.press("k" + std::to_string(i), i);
        key_controller::saveMapping();
        EXPECT_TRUE(key_controller::isMappingUsable());
        EXPECT_EQ(rig.key("k1", "down"), "began key=left");
    }
    Rig empty("[]");
    // The file that Rig wrote is removed so that the last check can tell whether saveMapping()
    // made a new one.
    std::filesystem::remove(empty.h.docs() / key_controller::keySetupFile);
    // An empty mapping has no records to clear, so nothing becomes pending by name and
    // firstMappedKey() finds none.
    key_controller::clearMapping();
    key_controller::saveMapping();
    EXPECT_TRUE(key_controller::isMappingUsable());
    EXPECT_FALSE(key_controller::firstMappedKey());
    EXPECT_FALSE(std::filesystem::exists(empty.h.docs() / key_controller::keySetupFile));
}

}  // namespace
