// The key setup screen: the stages and prompts of assigning, confirming and starting over, the 5-second
// hold, the tap that keeps the default keys and the double back that quits.
#include "screens/key_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "common/key_controller.h"
#include "platform/device.h"
#include "app/startup.h"
#include "support/harness.h"
#include "screens/menu.h"

namespace {

// The real start-up without a saved mapping and with the gamepad setting on opens the key setup screen.
struct KeySetup : ::testing::Test {
    std::unique_ptr<testing_support::Harness> run;
    void SetUp() override { boot(); }
    // A fresh game each time: one runtime at a time.
    void boot() {
        run.reset();
        run = std::make_unique<testing_support::Harness>();
        startup::startApplication(h().rt());
        h().advance(1500);
        ASSERT_EQ(h().rt().scenes().currentName(), screens::KeySetupScene::kName);
        ASSERT_NE(screen(), nullptr);
    }
    testing_support::Harness& h() { return *run; }
    screens::KeySetupScene* screen() {
        return dynamic_cast<screens::KeySetupScene*>(h().rt().scenes().current());
    }
    std::string prompt() { return screen()->prompt->text(); }
    bool promptIsRed() {
        auto c = screen()->prompt->color();
        return c && c->r == 1 && c->g == 0 && c->b == 0;
    }
    std::string keyShown() { return screen()->keyName->isVisible ? screen()->keyName->text() : ""; }
    nlohmann::json savedFile(const char* name) {
        std::ifstream in(h().docs() / name);
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }
    // Starts the assignment and gives the six actions their keys; the screen then awaits confirmation.
    void assignAll() {
        h().press("left");
        int code = 10;
        for (const char* k : {"left", "right", "up", "down", "center", "buttonX"}) {
            h().key(k, "down", ++code);
            h().key(k, "up", code);
        }
    }
};

std::string ask(const char* action) {
    return std::string("Press a key to config ") + action + " button";
}

TEST_F(KeySetup, EveryStageShowsItsPromptAndKey) {
    const std::string waiting = "Press any key to config keys for gamepad";
    const std::string done = "Press SELECT to finish or press BACK to reconfigure";
    const struct {
        const char* key;
        const char* phase;  // "down", "up" or "press" (both)
        std::string prompt;
        bool red;
        std::string keyShown;  // "" while the key name is hidden
    } steps[] = {
        {"left", "down", waiting, false, ""},  // only a release starts
        {"left", "up", ask("LEFT"), false, ""},
        {"left", "down", ask("LEFT"), false, "left"},  // the key about to be given
        {"left", "up", ask("RIGHT"), false, ""},
        {"left", "down", "This key was early used for button LEFT", true, ""},
        {"left", "up", ask("RIGHT"), false, ""},  // right still pending
        {"back", "down", "This key is not allowed to use", true, ""},
        {"back", "up", ask("RIGHT"), false, ""},
        {"right", "press", ask("UP"), false, ""},
        {"up", "press", ask("DOWN"), false, ""},
        {"down", "press", ask("SELECT"), false, ""},
        {"center", "press", ask("BACK"), false, ""},
        {"buttonX", "down", ask("BACK"), false, "buttonX"},
        {"buttonX", "up", done, true, "Complete"},
        {"buttonY", "press", done, true, "Complete"},  // a key of no action changes nothing
        {"buttonX", "press", ask("LEFT"), false, ""},  // the back action's key starts over
        {"center", "press", ask("RIGHT"), false, ""},  // and keys are given again from the first action
    };
    for (const auto& s : steps) {
        if (std::string(s.phase) == "press")
            h().press(s.key);
        else
            h().key(s.key, s.phase);
        SCOPED_TRACE(std::string(s.key) + " " + s.phase);
        EXPECT_EQ(prompt(), s.prompt);
        EXPECT_EQ(promptIsRed(), s.red);
        EXPECT_EQ(keyShown(), s.keyShown);
    }
    EXPECT_FALSE(std::filesystem::exists(h().docs() / "key_setup.sys"));
}

TEST_F(KeySetup, TheSelectKeyConfirmsSavesAndOpensTheMenu) {
    assignAll();
    h().key("center", "down");
    EXPECT_EQ(h().rt().scenes().currentName(), screens::KeySetupScene::kName);  // it acts on the release
    h().key("center", "up");
    h().advance(100);
    EXPECT_EQ(h().rt().scenes().currentName(), screens::MenuScene::kName);
    const nlohmann::json saved = savedFile("key_setup.sys");
    ASSERT_TRUE(saved.is_array());
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved[4], (nlohmann::json{{"name", "select"}, {"keyName", "center"}, {"keyCode", 15}}));
    EXPECT_EQ(saved[5]["keyName"], "buttonX");
    EXPECT_EQ(savedFile("setting.sys")["isGamepad"], true);
    EXPECT_TRUE(key_controller::isMappingUsable());
}

// A key held for 5 seconds throws away what was given; its release asks for the first action again.
TEST_F(KeySetup, HoldingAKeyFiveSecondsStartsOverFromLeft) {
    for (int given : {2, 6}) {  // while assigning, and while awaiting confirmation
        SCOPED_TRACE(given);
        boot();
        const char* keys[] = {"left", "right", "up", "down", "center", "buttonX"};
        h().press("left");
        for (int i = 0; i < given; ++i) h().press(keys[i]);
        h().key("right", "down");
        h().advance(4900);
        EXPECT_NE(prompt(), ask("LEFT"));
        h().advance(150);
        EXPECT_EQ(prompt(), ask("LEFT"));
        EXPECT_FALSE(promptIsRed());
        EXPECT_EQ(keyShown(), "");
        EXPECT_FALSE(key_controller::isMappingUsable());
        h().key("right", "up");
        EXPECT_EQ(prompt(), ask("LEFT"));
        h().press("right");  // given to the first action: nothing holds it any more
        EXPECT_EQ(prompt(), ask("RIGHT"));
    }
}

TEST_F(KeySetup, ATapAnywhereKeepsTheDefaultKeys) {
    const struct {
        const char* where;
        float x, y;
        int keysFirst;  // keys given before the tap
    } taps[] = {{"title", 640, 50, 0}, {"play now", 1200, 670, 3}, {"empty space", 300, 400, 6}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.where);
        boot();
        if (t.keysFirst) h().press("left");
        const char* keys[] = {"a", "b", "c", "d", "e", "f"};
        for (int i = 0; i < t.keysFirst; ++i) h().press(keys[i]);
        h().tap(t.x, t.y);
        h().advance(100);
        EXPECT_EQ(h().rt().scenes().currentName(), screens::MenuScene::kName);
        EXPECT_FALSE(game::application().playerSettings.isGamepad);
        EXPECT_EQ(savedFile("setting.sys")["isGamepad"], false);
        EXPECT_FALSE(std::filesystem::exists(h().docs() / "key_setup.sys"));
        // The defaults are in force: the centre key is the select action again.
        key_controller::Action action = key_controller::Action::None;
        auto id = h().rt().addEventListener(key_controller::eventName, [&](platform::Event& e) {
            action = static_cast<key_controller::KeyAction&>(e).action();
            return false;
        });
        h().press("center");
        h().rt().removeEventListener(id);
        EXPECT_EQ(action, key_controller::Action::Select);
    }
}

// On a desktop Escape and Backspace are the platform's back key, and what a player presses for back. Both
// showed "Press BACK again to Exit" in the middle of the setup, and the second press quit the game.
TEST_F(KeySetup, EscapeOrBackspaceBecomesTheBackKeyWithoutAnExitNotice) {
    const std::string done = "Press SELECT to finish or press BACK to reconfigure";
    for (const char* backKey : {"back", "deleteBack"}) {
        SCOPED_TRACE(backKey);
        boot();
        h().press(backKey);  // while nothing is asked for yet, it is the way out
        EXPECT_TRUE(screen()->exitNoticeShown);
        EXPECT_EQ(prompt(), "Press any key to config keys for gamepad");
        h().advance(3000);
        h().press("left");
        h().press(backKey);  // asked for LEFT: refused, and no exit
        EXPECT_EQ(prompt(), ask("LEFT"));
        h().press(backKey);
        EXPECT_FALSE(screen()->exitNoticeShown);
        EXPECT_FALSE(h().rt().device().quitRequested());
        for (const char* k : {"left", "right", "up", "down", "center"}) h().press(k);
        h().key(backKey, "down");
        EXPECT_EQ(prompt(), ask("BACK"));
        h().key(backKey, "up");
        EXPECT_EQ(prompt(), done);
        h().press(backKey);  // the back action's key: start over
        EXPECT_EQ(prompt(), ask("LEFT"));
        for (const char* k : {"left", "right", "up", "down", "center", backKey}) h().press(k);
        EXPECT_EQ(prompt(), done);
        EXPECT_FALSE(screen()->exitNoticeShown);
        EXPECT_FALSE(h().rt().device().quitRequested());
        h().key("left", "down");  // held 5 s: everything again from LEFT, still no way out by back
        h().advance(5100);
        h().press(backKey);
        EXPECT_FALSE(screen()->exitNoticeShown);
        EXPECT_EQ(prompt(), ask("LEFT"));
        h().key("left", "up");
        for (const char* k : {"left", "right", "up", "down", "center", backKey}) h().press(k);
        h().press("center");
        h().advance(100);
        EXPECT_EQ(h().rt().scenes().currentName(), screens::MenuScene::kName);
        EXPECT_EQ(savedFile("key_setup.sys")[5]["keyName"], backKey);
    }
}

TEST_F(KeySetup, BackTwiceWithinTheNoticeQuits) {
    const struct {
        double secondAfterMs;
        bool quits;
    } cases[] = {{1800, true}, {2000, false}, {2400, false}};  // the fade-out starts at 1900 ms
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondAfterMs);
        boot();
        h().press("back");
        h().advance(400);
        EXPECT_TRUE(screen()->exitNoticeShown);
        EXPECT_FLOAT_EQ(screen()->exitNotice->alpha, 1);
        EXPECT_EQ(screen()->exitNoticeText->text(), "Press BACK again to Exit");
        EXPECT_FALSE(h().rt().device().quitRequested());
        h().advance(c.secondAfterMs - 400 - 2 * platform::Runtime::kFrameMs);
        h().press("back");
        EXPECT_EQ(h().rt().device().quitRequested(), c.quits);
        if (!c.quits) {
            EXPECT_TRUE(screen()->exitNoticeShown);  // shown again
        }
    }
}

}  // namespace
