// The play scene: it starts the level when shown, routes the back key by what is on screen, and leaves
// nothing running when it is left.
#include "screens/play_screen.h"

#include <gtest/gtest.h>

#include "platform/mixer.h"
#include "app/startup.h"
#include "game/play_controller.h"
#include "game/play_fixture.h"
#include "screens/menu.h"

namespace {

using game::LevelResult;

struct PlayScreenTest : ::testing::Test, testing_support::PlayFixture {
    void SetUp() override {
        screens::registerScreen<screens::PlayScene>(h.rt());
        h.rt().scenes().registerScene("overlay", [] { return std::make_unique<screens::GameScene>(); });
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 1};
        h.rt().scenes().open(screens::PlayScene::kName, level);
        h.advance(300);
        ASSERT_NE(scene(), nullptr);
        play = scene()->groupGame;
        ASSERT_TRUE(play->isFalling());
    }
    screens::PlayScene* scene() {
        return dynamic_cast<screens::PlayScene*>(h.rt().scenes().find(screens::PlayScene::kName));
    }
    std::string lastOn(int channel) {
        std::string name;
        for (const auto& p : h.rt().mixer().recentPlays())
            if (p.channel == channel) name = p.path.stem().string();
        return name;
    }
    std::shared_ptr<game::PlayController> play;
};

TEST_F(PlayScreenTest, BackPausesResumesAndIsIgnoredUnderTheResult) {
    EXPECT_TRUE(key_controller::isScreenShown());
    EXPECT_EQ(lastOn(1), "ingame1");

    EXPECT_TRUE(key_controller::routeBackKey());
    EXPECT_TRUE(key_controller::isPlayPaused());
    EXPECT_TRUE(play->pauseDialog->isOpen());
    EXPECT_EQ(lastOn(2), "click");
    h.advance(400);

    EXPECT_TRUE(key_controller::routeBackKey());
    h.advance(400);
    EXPECT_FALSE(key_controller::isPlayPaused());
    EXPECT_FALSE(play->pauseDialog->isOpen());
    EXPECT_TRUE(play->isTicking());

    h.rt().scenes().openOverlay("overlay");
    h.frames(1);
    ASSERT_TRUE(key_controller::isOverlayShown());
    EXPECT_TRUE(key_controller::routeBackKey());
    h.frames(1);
    EXPECT_FALSE(key_controller::isOverlayShown());
    EXPECT_FALSE(key_controller::isPlayPaused()) << "closing an overlay does not pause";

    // Lose the level: the result dialog takes the keys and back does nothing.
    g = play;
    testing_support::Rows rows(12, ".........");
    for (int r = 4; r <= 12; ++r) rows[static_cast<size_t>(r - 1)][4] = r % 2 ? '2' : '3';
    setBoard(rows);
    land(std::array{1, 1, 1}, 5);
    ASSERT_EQ(play->outcome(), LevelResult::Lost);
    ASSERT_TRUE(waitForResult(20000));
    EXPECT_TRUE(key_controller::routeBackKey());
    h.advance(400);
    EXPECT_FALSE(key_controller::isPlayPaused());
    EXPECT_FALSE(play->pauseDialog->isOpen());
    EXPECT_TRUE(play->resultDialog->isOpen());
    g = nullptr;  // the scene owns it
}

// Opened with a recording, the play scene plays it for the player to watch, to the recorded outcome and
// with no result dialog, and back leaves it, ended or not; a recording it cannot play leads back to the
// level select.
TEST_F(PlayScreenTest, OpenedWithARecordingThePlaySceneWatchesIt) {
    // A quick play of the player's: each column dropped with the space bar where it spawns.
    for (int i = 0; i < 20000 && !play->recording().outcome; ++i) {
        if (play->isFalling() && play->acceptsMoves)
            h.press("space");
        else
            h.frames(1);
    }
    const replay::Recording live = play->recording();
    ASSERT_TRUE(live.outcome);
    play = nullptr;
    replay::Recording unknownLevel = live;
    unknownLevel.world = 99;
    for (const auto& [recording, watchable] : {std::pair{live, true}, {unknownLevel, false}}) {
        SCOPED_TRACE(watchable ? "the play's own recording" : "a recording of a level that is not there");
        h.rt().scenes().open(screens::LevelSelectScene::kName);
        h.advance(500);
        platform::SceneOptions options;
        options.params = game::PlayRequest{recording.world, recording.level,
                                           std::make_shared<const replay::Recording>(recording)};
        h.rt().scenes().open(screens::PlayScene::kName, options);
        h.advance(500);
        if (!watchable) {
            EXPECT_EQ(h.rt().scenes().current()->sceneName(), screens::LevelSelectScene::kName);
            continue;
        }
        ASSERT_NE(scene(), nullptr);
        auto watching = scene()->groupGame;
        ASSERT_TRUE(watching->isWatching());
        std::optional<replay::Recording> replayed;
        watching->onWatchEnded = [&](const replay::Recording& r) { replayed = r; };
        for (int i = 0; i < 20000 && !replayed; ++i) h.frames(1);
        watching->onWatchEnded = nullptr;
        ASSERT_TRUE(replayed);
        EXPECT_EQ(replayed->outcome, live.outcome);
        h.advance(3000);
        EXPECT_FALSE(watching->resultDialog->isOpen());
        // Ended, watched fast: back still leaves, and what follows runs at the speed of real time.
        h.rt().setSpeed(4);
        EXPECT_TRUE(key_controller::routeBackKey());
        h.advance(500);
        EXPECT_EQ(h.rt().scenes().current()->sceneName(), screens::LevelSelectScene::kName);
        EXPECT_EQ(h.rt().speed(), 1);
    }
}

TEST_F(PlayScreenTest, LeavingStopsTheLevelEvenWithAKeyHeld) {
    h.key("left", "down");  // held across the scene change, its repeat running
    h.advance(400);
    std::weak_ptr<game::PlayController> weak = play;
    play = nullptr;
    h.rt().scenes().open(screens::MenuScene::kName);
    h.advance(100);
    EXPECT_EQ(h.rt().scenes().find(screens::PlayScene::kName), nullptr);
    EXPECT_TRUE(weak.expired()) << "nothing keeps the controller alive";
    EXPECT_EQ(lastOn(1), "menu");
    h.advance(3000);
    h.key("left", "up");
    h.advance(100);
}

}  // namespace

namespace {

// What the backend sends when the window loses the focus (held keys let go first) or is minimised.
TEST_F(PlayScreenTest, LosingTheWindowPausesUntilThePlayerResumesAndLeavesNoKeyHeld) {
    startup::listenToThePlatform(h.rt());
    for (const char* leaving : {"focusLost", "applicationSuspend"}) {
        SCOPED_TRACE(leaving);
        h.key("left", "down");
        h.rt().input().queueKey("left", "up");
        h.rt().input().queueSystem(leaving);
        h.frames(1);
        EXPECT_TRUE(key_controller::isPlayPaused());
        EXPECT_TRUE(play->pauseDialog->isOpen());
        EXPECT_TRUE(h.rt().mixer().isChannelPaused(1));

        h.rt().input().queueSystem("applicationResume");
        h.advance(2000);
        EXPECT_TRUE(key_controller::isPlayPaused()) << "play waits for the player";
        EXPECT_TRUE(h.rt().mixer().isChannelPaused(1));

        EXPECT_TRUE(key_controller::routeBackKey());
        h.advance(400);
        ASSERT_FALSE(key_controller::isPlayPaused());
        EXPECT_TRUE(h.rt().mixer().isChannelPlaying(1));
        const int col = play->fallingColumn->col;
        h.advance(1000);
        ASSERT_TRUE(play->fallingColumn);
        EXPECT_EQ(play->fallingColumn->col, col) << "the key let go on focus loss still repeats";
    }
}

// After each size change the factors follow the window, and a dialog opened then keeps its art's shape on
// screen: its scale on each axis, times the pixels per unit there, is the same.
TEST_F(PlayScreenTest, ADialogOpenedAfterAResizeKeepsItsShapeOnScreen) {
    startup::listenToThePlatform(h.rt());
    for (auto [w, h_] : {std::pair{1920, 1080}, {1024, 768}, {2560, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h_));
        h.rt().setWindowPixelSize(w, h_);
        const float cx = 1280.f / static_cast<float>(w), cy = 720.f / static_cast<float>(h_);
        EXPECT_FLOAT_EQ(h.app().widthCorrection, cx / std::max(cx, cy));
        EXPECT_FLOAT_EQ(h.app().heightCorrection, cy / std::max(cx, cy));
        EXPECT_TRUE(key_controller::routeBackKey());
        h.advance(600);
        ASSERT_TRUE(play->pauseDialog->isOpen());
        const platform::DisplayObject& view = *play->pauseDialog->view;
        EXPECT_NEAR(view.scaleX / cx, view.scaleY / cy, 1e-4f);
        EXPECT_TRUE(key_controller::routeBackKey());
        h.advance(600);
    }
}

}  // namespace
