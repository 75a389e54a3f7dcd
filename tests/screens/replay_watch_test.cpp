// Watching kept plays in the game, from its start-up, with real keys, touches and scenes in virtual time:
// from the result dialog and back to it, from the level select and back there, the end panel's verdict on a
// real recording and on one changed by hand, and the speed going back to 1x whichever way the viewer goes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/application.h"
#include "app/startup.h"
#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "platform/mixer.h"
#include "game/board.h"
#include "game/play_controller.h"
#include "platform/runtime.h"
#include "screens/level_select.h"
#include "screens/menu.h"
#include "screens/play_screen.h"
#include "support/harness.h"
#include "ui/dialogs.h"
#include "ui/replay_viewer.h"

namespace {

constexpr const char* kSelect = "center";
constexpr const char* kMappedBack = "buttonX";
constexpr const char* kPlatformBack = "back";

struct Game {
    testing_support::Harness h;

    Game() {
        h.saveRemoteKeys();
        startup::startApplication(h.rt());
        waitFor([&] { return h.rt().scenes().currentName() == screens::MenuScene::kName &&
                             key_controller::isScreenShown(); });
    }
    bool waitFor(const std::function<bool()>& done, double ms = 60000) {
        for (double end = h.rt().now() + ms; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    }
    screens::PlayScene* scene() { return dynamic_cast<screens::PlayScene*>(h.rt().scenes().current()); }
    void tap(const platform::DisplayObject& o) {
        const platform::Point p = focus::KeyFocus::centre(o);
        h.tap(p.x, p.y);
    }

    // Level 2 played to its game over with a few moves, up to the result dialog with its keys live; the
    // play's recording.
    replay::Recording playToTheEnd() {
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 2};
        h.rt().scenes().open(screens::PlayScene::kName, level);
        EXPECT_TRUE(waitFor([&] { return scene() && scene()->groupGame && scene()->groupGame->isFalling(); }));
        for (const char* key : {"left", "left", "up", "right"}) {
            h.press(key);
            h.advance(700);
        }
        dialogs::LevelResultDialog& result = *scene()->groupGame->resultDialog;
        EXPECT_TRUE(waitFor([&] { return result.isShown() && result.btnWatch->alpha == 1; }));
        const replay::Recording& played = scene()->groupGame->recording();
        EXPECT_TRUE(played.outcome);
        EXPECT_FALSE(played.inputs.empty());
        return played;
    }
    // From the level select, the play scene opened to watch the recording, as the level select opens it.
    void watch(const replay::Recording& recording) {
        h.rt().scenes().open(screens::LevelSelectScene::kName);
        ASSERT_TRUE(waitFor([&] { return h.rt().scenes().currentName() == screens::LevelSelectScene::kName &&
                                         key_controller::isScreenShown(); }));
        platform::SceneOptions options;
        options.params = game::PlayRequest{recording.world, recording.level,
                                           std::make_shared<const replay::Recording>(recording)};
        h.rt().scenes().open(screens::PlayScene::kName, options);
        ASSERT_TRUE(waitFor([&] { return scene() && scene()->viewer && scene()->groupGame->isFalling(); }));
    }
    // At 4x until the end panel has popped in.
    replay_viewer::EndPanel& watchToTheEnd() {
        h.press("right");
        h.press("right");
        EXPECT_EQ(h.rt().speed(), 4);
        EXPECT_TRUE(waitFor([&] { return scene()->viewer && scene()->viewer->endPanel->isShown(); }));
        return *scene()->viewer->endPanel;
    }
};

// From the result dialog with the keys alone: the watch button is the last stop; the replay ends on the
// recorded board, and its OK brings back the same result, whose choices still lead on.
TEST(ReplayWatch, FromTheResultDialogToTheRecordedBoardAndBack) {
    Game t;
    const replay::Recording played = t.playToTheEnd();
    screens::PlayScene& scene = *t.scene();
    dialogs::LevelResultDialog& result = *scene.groupGame->resultDialog;
    const game::LevelResult shown = result.resultType();
    // The row keeps its walk (menu, play again, next or upload); up leads out of it to the watch button,
    // down back to the button chosen there.
    const struct {
        const char* key;
        platform::DisplayObject* on;
    } walk[] = {{"right", result.btnMenu.get()}, {"right", result.btnReload.get()}, {"up", result.btnWatch.get()},
                {"down", result.btnReload.get()}, {"up", result.btnWatch.get()}};
    for (const auto& w : walk) {
        t.h.press(w.key);
        t.h.advance(200);
        const platform::Point at = focus::KeyFocus::centre(*w.on);
        EXPECT_EQ(t.h.rt().scenes().current(), &scene);
        EXPECT_TRUE(game::application().cursor.isShown()) << w.key;
        EXPECT_EQ(game::application().cursor.cursor->x, at.x) << w.key;
        EXPECT_EQ(game::application().cursor.cursor->y, at.y) << w.key;
    }
    t.h.press(kSelect);
    ASSERT_TRUE(t.waitFor([&] { return scene.watchGame && scene.viewer; }));
    EXPECT_FALSE(scene.groupGame->isVisible);

    replay_viewer::EndPanel& panel = t.watchToTheEnd();
    ASSERT_TRUE(scene.watchGame);
    ASSERT_TRUE(scene.watchGame->recording().outcome);
    EXPECT_EQ(scene.watchGame->recording().outcome->boardDigest, played.outcome->boardDigest);
    EXPECT_EQ(board::boardDigest(*scene.watchGame->board), played.outcome->boardDigest);
    EXPECT_EQ(*scene.watchGame->recording().outcome, *played.outcome);
    EXPECT_TRUE(panel.isMatch());
    EXPECT_EQ(t.h.rt().speed(), 1);

    t.h.press(kSelect);  // the cursor on OK
    t.h.press(kSelect);
    ASSERT_TRUE(t.waitFor([&] { return result.isShown(); }));
    EXPECT_EQ(scene.watchGame, nullptr);
    EXPECT_EQ(scene.viewer, nullptr);
    EXPECT_TRUE(scene.groupGame->isVisible);
    EXPECT_EQ(result.resultType(), shown);
    EXPECT_EQ(scene.groupGame->recording(), played) << "the ended play is as it was";
    t.tap(*result.btnReload);
    ASSERT_TRUE(t.waitFor([&] { return scene.groupGame->isFalling(); }));
    EXPECT_FALSE(scene.groupGame->isWatching());
}

// Back in the middle of watching from the result dialog brings the result back too.
TEST(ReplayWatch, BackWhileWatchingReturnsToTheResult) {
    Game t;
    t.playToTheEnd();
    screens::PlayScene& scene = *t.scene();
    dialogs::LevelResultDialog& result = *scene.groupGame->resultDialog;
    t.tap(*result.btnWatch);
    ASSERT_TRUE(t.waitFor([&] { return scene.watchGame && scene.watchGame->isFalling(); }));
    t.h.press("up");
    ASSERT_TRUE(t.h.rt().mixer().isChannelPlaying(sound_channels::channel::music));
    t.h.press(kPlatformBack);
    ASSERT_TRUE(t.waitFor([&] { return result.isShown(); }));
    EXPECT_EQ(scene.watchGame, nullptr);
    EXPECT_EQ(t.h.rt().speed(), 1);
    EXPECT_FALSE(t.h.rt().mixer().isChannelPlaying(sound_channels::channel::music)) << "the replay's music went with it";
}

// The level select's way in: the real recording plays out as recorded, and one changed by hand (an input
// turned the other way, or another seed) is found out; either way OK leads back to that level's page.
TEST(ReplayWatch, FromTheLevelSelectTheVerdictFindsATamperedRecording) {
    Game t;
    const replay::Recording played = t.playToTheEnd();
    const struct {
        const char* name;
        std::function<void(replay::Recording&)> change;
        bool match;
    } cases[] = {
        {"as recorded", [](replay::Recording&) {}, true},
        {"a move turned the other way",
         [](replay::Recording& r) {
             for (replay::Input& i : r.inputs)
                 if (i.key == replay::Key::Left) {
                     i.key = replay::Key::Right;
                     break;
                 }
         },
         false},
        {"another seed", [](replay::Recording& r) { r.seed += 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replay::Recording recording = played;
        c.change(recording);
        t.watch(recording);
        replay_viewer::EndPanel& panel = t.watchToTheEnd();
        EXPECT_EQ(panel.isMatch(), c.match);
        t.h.press(kSelect);
        t.h.press(kSelect);
        ASSERT_TRUE(t.waitFor([&] { return t.h.rt().scenes().currentName() == screens::LevelSelectScene::kName; }));
        auto* select = dynamic_cast<screens::LevelSelectScene*>(t.h.rt().scenes().current());
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->worldPager().pos, played.world);
        EXPECT_EQ(select->focusIndex(), played.level);
    }
}

// Whichever way the viewer goes, the runtime is back at 1x.
TEST(ReplayWatch, EveryWayOutOfTheViewerLeavesOneX) {
    Game t;
    const replay::Recording played = t.playToTheEnd();
    const struct {
        const char* way;
        std::function<void(Game&)> out;
        const char* leadsTo;  // the scene it leads to; null: it stays
    } ways[] = {
        {"the platform's back key", [](Game& g) { g.h.press(kPlatformBack); }, screens::LevelSelectScene::kName},
        {"the mapped back key", [](Game& g) { g.h.press(kMappedBack); }, screens::LevelSelectScene::kName},
        {"the cross", [](Game& g) { g.tap(*g.scene()->viewer->btnBack); }, screens::LevelSelectScene::kName},
        {"another scene", [](Game& g) { g.h.rt().scenes().open(screens::MenuScene::kName); },
         screens::MenuScene::kName},
        {"the app went to the background", [](Game& g) { g.h.rt().input().queueSystem("applicationSuspend"); },
         nullptr},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        t.watch(played);
        t.h.press("right");
        t.h.press("right");
        ASSERT_EQ(t.h.rt().speed(), 4);
        w.out(t);
        t.h.frames(3);
        EXPECT_EQ(t.h.rt().speed(), 1);
        if (w.leadsTo) {
            EXPECT_TRUE(t.waitFor([&] { return t.h.rt().scenes().currentName() == w.leadsTo; }, 2000));
        } else {
            ASSERT_TRUE(t.scene() && t.scene()->viewer);
            EXPECT_TRUE(t.scene()->viewer->isFrozen());
            const uint32_t frame = t.scene()->groupGame->playFrame();
            t.h.advance(500);
            EXPECT_EQ(t.scene()->groupGame->playFrame(), frame) << "the replay waits for the player";
        }
    }
}

}  // namespace
