// The start-up: from launch through the start-up scene to the first screen, and the back key meanwhile.
#include <gtest/gtest.h>

#include <fstream>

#include "app/application.h"
#include "platform/device.h"
#include "platform/headless_backend.h"
#include "app/startup.h"
#include "screens/screen.h"
#include "support/harness.h"
#include "screens/key_setup.h"
#include "screens/menu.h"

using testing_support::Harness;

namespace {

// A bare screen that records what the back key did.
struct Probe : screens::GameScene {
    std::vector<std::string>* log;
    explicit Probe(std::vector<std::string>* l) : log(l) {}
    bool backPressed() override {
        log->push_back(sceneName() + ":back");
        return true;
    }
};

struct StartUp : ::testing::Test {
    Harness h;
    std::vector<std::string> log;
    void SetUp() override {
        // The probes replace the real first screens, which start-up registers; they are built 800 ms on.
        startup::startApplication(h.rt());
        for (const char* name : {screens::MenuScene::kName, screens::KeySetupScene::kName})
            h.rt().scenes().registerScene(name, [this] { return std::make_unique<Probe>(&log); });
    }
    bool splashShown() {
        for (auto& c : h.rt().stage().children())
            if (auto img = std::dynamic_pointer_cast<platform::Image>(c))
                if (img->path.find("Default-Landscape") != std::string::npos) return true;
        return false;
    }
};

TEST_F(StartUp, FirstLaunchWithTheGamepadSettingOnOpensTheKeySetup) {
    h.advance(800 + 500 + 100 + 50);
    EXPECT_EQ(h.rt().scenes().currentName(), screens::KeySetupScene::kName);
    EXPECT_FALSE(splashShown());
    for (const char* f : {"setting.sys", "data_game.sys", "data_level.sys"})
        EXPECT_TRUE(std::filesystem::exists(h.docs() / f)) << f;
}

TEST_F(StartUp, ASavedKeyMappingOpensTheMenu) {
    std::ofstream(h.docs() / "key_setup.sys")
        << R"([{"name":"left","keyName":"left","keyCode":1},{"name":"right","keyName":"right","keyCode":2},)"
           R"({"name":"up","keyName":"up","keyCode":3},{"name":"down","keyName":"down","keyCode":4},)"
           R"({"name":"select","keyName":"center","keyCode":5},{"name":"back","keyName":"buttonX","keyCode":6}])";
    h.advance(1450);
    EXPECT_EQ(h.rt().scenes().currentName(), screens::MenuScene::kName);
}

TEST_F(StartUp, TheSplashStaysWhileTheStepsRunAndTheBackKeyDoesNothingMeanwhile) {
    h.press("back");
    h.advance(700);
    h.press("deleteBack");
    EXPECT_TRUE(splashShown());
    h.advance(800);  // the steps have run; the first screen shows
    EXPECT_FALSE(splashShown());
    EXPECT_FALSE(h.rt().device().quitRequested());
    EXPECT_EQ(std::count(log.begin(), log.end(), "key_setup:back"), 0);
    h.press("back");
    EXPECT_EQ(log.back(), "key_setup:back");
}

}  // namespace
