// A whole offline journey on the keys alone, from a first run to quitting: key setup, menu, level select,
// a won level, the next one, pause back to the menu, the exit confirmation, and what was saved on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "autoplay/autoplay.h"
#include "app/application.h"
#include "platform/device.h"
#include "app/startup.h"
#include "screens/level_select.h"
#include "ui/dialogs.h"
#include "game/play_controller.h"
#include "game/level_catalogue.h"
#include "screens/menu.h"
#include "support/harness.h"
#include "screens/key_setup.h"
#include "screens/play_screen.h"

namespace {

using game::LevelResult;

// The platform's own back key, as opposed to the one the mapping gives the back action.
constexpr const char* kPlatformBack = "back";
// Far more virtual time than the greedy player needs to win the first level.
constexpr double kWinBudgetMs = 5 * 60 * 1000;

struct Journey {
    testing_support::Harness h;

    std::string scene() { return h.rt().scenes().currentName(); }
    template <class T>
    T* sceneAs() {
        return dynamic_cast<T*>(h.rt().scenes().current());
    }
    // Steps frames until `done` holds, for at most `ms` of virtual time.
    bool waitFor(const std::function<bool()>& done, double ms) {
        for (double end = h.rt().now() + ms; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    }
    bool waitForScene(const std::string& name) {
        return waitFor([&] { return scene() == name; }, 3000);
    }
    // A dialog's keys are live once it has popped in.
    bool waitShown(const dialogs::Dialog& dialog) {
        return waitFor([&] { return dialog.isShown(); }, 3000);
    }
    nlohmann::json saved(const char* name) {
        std::ifstream in(h.docs() / name);
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }
};

TEST(Journey, FirstRunToQuitOnTheKeysAlone) {
    Journey j;
    testing_support::Harness& h = j.h;

    // 1. A first run: no saved mapping, so the start-up opens the key setup screen.
    startup::startApplication(h.rt());
    ASSERT_TRUE(j.waitForScene(screens::KeySetupScene::kName)) << "the first run opened " << j.scene();
    const std::vector<key_controller::KeyRecord> defaults = key_controller::defaultMapping();
    ASSERT_EQ(defaults.size(), 6u);
    // The key the default mapping gives an action: the journey is played on these.
    auto keyOf = [&](const std::string& action) {
        for (const key_controller::KeyRecord& rec : defaults)
            if (rec.name == action && rec.keyName) return *rec.keyName;
        ADD_FAILURE() << "no default key for " << action;
        return std::string();
    };
    const std::string selectKey = keyOf("select"), rightKey = keyOf("right"), backKey = keyOf("back");

    // 2. Any key starts the assignment; each action gets the key the default mapping gives it, and the
    // select key confirms.
    h.press("left");
    int code = 100;
    for (const key_controller::KeyRecord& rec : defaults) {
        ASSERT_TRUE(rec.keyName) << rec.name;
        ++code;
        h.key(*rec.keyName, "down", code);
        h.key(*rec.keyName, "up", code);
    }
    h.press(selectKey);
    ASSERT_TRUE(j.waitForScene(screens::MenuScene::kName))
        << "confirming the keys left the game on " << j.scene();
    const nlohmann::json keys = j.saved("key_setup.sys");
    ASSERT_TRUE(keys.is_array()) << "key_setup.sys missing or unreadable after confirming";
    EXPECT_EQ(keys.size(), 6u);

    // 3. The menu: the first select shows the cursor on "play", the second presses it.
    auto* menu = j.sceneAs<screens::MenuScene>();
    ASSERT_NE(menu, nullptr);
    h.advance(300);
    h.press(selectKey);
    ASSERT_EQ(menu->keyFocus.current, 3) << "the menu's cursor should come up on play";
    h.press(selectKey);
    ASSERT_TRUE(j.waitForScene(screens::LevelSelectScene::kName))
        << "play on the menu left the game on " << j.scene();
    auto* select = j.sceneAs<screens::LevelSelectScene>();
    ASSERT_NE(select, nullptr);
    h.advance(500);  // the pages slide in
    EXPECT_EQ(select->worldPager().pos, 1);
    EXPECT_EQ(select->world(1).levelPager->pos, 1);

    // 4. Level 1 of world 1: select brings the cursor onto the first tile and presses it.
    h.press(selectKey);
    ASSERT_EQ(select->focusIndex(), 1) << "the level select's cursor should come up on level 1";
    h.press(selectKey);
    ASSERT_TRUE(j.waitForScene(screens::PlayScene::kName))
        << "choosing level 1 left the game on " << j.scene();
    EXPECT_EQ(game::application().lastStarted.world, 1);
    EXPECT_EQ(game::application().lastStarted.level, 1);
    h.advance(300);  // the level's keys go live shortly after it starts
    game::PlayController* play = autoplay::findPlayController(h.rt());
    ASSERT_NE(play, nullptr);
    {
        autoplay::Player player;
        for (double end = h.rt().now() + kWinBudgetMs; !play->outcome() && h.rt().now() < end;) {
            player.frame(h.rt());
            h.frames(1);
        }
        player.release(h.rt());
        h.frames(1);
    }
    ASSERT_EQ(play->outcome(), LevelResult::Won) << "after " << h.rt().now() / 1000 << " s of play";
    dialogs::LevelResultDialog& result = *play->resultDialog;
    ASSERT_TRUE(j.waitFor([&] { return result.isShown(); }, 10000)) << "no result dialog after the win";
    EXPECT_EQ(result.resultType(), game::LevelResult::Won);
    EXPECT_FALSE(result.isLastLevelResult());
    const int stars = result.resultStars();
    const int64_t score = result.resultScore();
    EXPECT_GT(score, 0);
    ASSERT_NE(level_catalogue::find(1, 1), nullptr);
    EXPECT_EQ(stars, level_catalogue::starsFor(*level_catalogue::find(1, 1), score)) << "score " << score;

    // 5. "next" is the third of the result's buttons: arrows bring the cursor up and across to it.
    h.advance(2000);  // the stars tick in
    for (int i = 0; i < 3; ++i) h.press(rightKey);
    h.press(selectKey);
    ASSERT_TRUE(j.waitFor([&] { return !result.isOpen(); }, 1000)) << "next did not close the result";
    ASSERT_EQ(game::application().lastStarted.level, 2) << "next did not start level 2";
    h.advance(300);
    play = autoplay::findPlayController(h.rt());
    ASSERT_NE(play, nullptr) << "no play on screen after next, scene " << j.scene();
    EXPECT_FALSE(play->outcome());
    EXPECT_TRUE(play->isFalling());

    // 6. The mapped back key pauses; the pause dialog's first button is "menu".
    h.press(backKey);
    ASSERT_TRUE(play->pauseDialog->isOpen()) << "the mapped back key (" << backKey << ") did not pause";
    EXPECT_TRUE(key_controller::isPlayPaused());
    ASSERT_TRUE(j.waitShown(*play->pauseDialog));
    h.press(rightKey);
    h.press(selectKey);
    ASSERT_TRUE(j.waitForScene(screens::MenuScene::kName))
        << "menu on the pause dialog left the game on " << j.scene();
    menu = j.sceneAs<screens::MenuScene>();
    ASSERT_NE(menu, nullptr);
    h.advance(300);

    // 7. The platform's back key asks to quit; "yes" is the second button, after "no".
    h.press(kPlatformBack);
    ASSERT_TRUE(menu->messageDialog->isOpen()) << "back on the menu did not ask to quit";
    ASSERT_TRUE(j.waitShown(*menu->messageDialog));
    EXPECT_TRUE(menu->exitConfirmationShown);
    EXPECT_EQ(menu->messageDialog->buttonCount(), 2);
    EXPECT_FALSE(h.rt().device().quitRequested());
    h.press(rightKey);
    h.press(rightKey);
    h.press(selectKey);
    EXPECT_TRUE(j.waitFor([&] { return h.rt().device().quitRequested(); }, 1000))
        << "yes on the exit confirmation did not quit";

    // 8. What the journey left on disk.
    const nlohmann::json progress = j.saved("data_level.sys");
    ASSERT_TRUE(progress.is_array() && !progress.empty() && progress[0].contains("level") &&
                progress[0]["level"].size() >= 2)
        << "data_level.sys: " << progress.dump();
    const nlohmann::json& level1 = progress[0]["level"][0];
    EXPECT_EQ(level1.value("star", -1), stars) << level1.dump();
    EXPECT_EQ(level1.value("score", int64_t(-1)), score) << level1.dump();
    EXPECT_EQ(progress[0]["level"][1].value("isActive", false), true) << "level 2 not open";
    EXPECT_TRUE(j.saved("setting.sys").is_object());
    EXPECT_TRUE(j.saved("data_game.sys").is_object());
    const nlohmann::json finalKeys = j.saved("key_setup.sys");
    ASSERT_TRUE(finalKeys.is_array());
    ASSERT_EQ(finalKeys.size(), defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        SCOPED_TRACE(defaults[i].name);
        EXPECT_EQ(finalKeys[i].value("name", ""), defaults[i].name);
        EXPECT_EQ(finalKeys[i].value("keyName", ""), *defaults[i].keyName);
    }
}

}  // namespace
