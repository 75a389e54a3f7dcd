// The play scene: it starts the level when shown, routes the back key by what is on screen, and leaves
// nothing running when it is left.
#include "scripts/playgame.h"

#include <gtest/gtest.h>

#include "platform/mixer.h"
#include "scripts/class/game.h"
#include "scripts/class/play_fixture.h"

namespace {

using Outcome = game::Game::Outcome;

// Every test begins inside a running level: SetUp opens the play scene and returns only after
// checking that the game is falling. `play` shares ownership of the scene's game, so a test about
// its release has to drop that reference first.
struct PlaygameTest : ::testing::Test, testing_support::PlayFixture {
    void SetUp() override {
        scripts::registerScreen<scripts::PlaygameScene>(h.rt());
        // Gives the overlay step a plain scene to open by name.
        h.rt().scenes().registerScene("overlay", [] { return std::make_unique<scripts::GameScene>(); });
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 1}.toParams();
        h.rt().scenes().open("scripts.playgame", level);
        h.advance(300);
        ASSERT_NE(scene(), nullptr);
        play = scene()->groupGame;
        ASSERT_TRUE(play->isFalling());
    }
    // Searches by name, not for the current scene, so it gives null once the play scene is gone.
    scripts::PlaygameScene* scene() {
        return dynamic_cast<scripts::PlaygameScene*>(h.rt().scenes().find("scripts.playgame"));
    }
    // Later entries overwrite earlier ones, so the last match in the list wins; a channel without
    // plays gives "".
    std::string lastOn(int channel) {
        std::string name;
        for (const auto& p : h.rt().mixer().recentPlays())
            if (p.channel == channel) name = p.path.stem().string();
        return name;
    }
    std::shared_ptr<game::Game> play;
};

// One level goes through pause, resume, overlay and defeat in that order, and each step relies on
// the state the one before left behind.
TEST_F(PlaygameTest, BackPausesResumesAndIsIgnoredUnderTheResult) {
    EXPECT_TRUE(h.g().isShowScene());
    EXPECT_EQ(lastOn(1), "ingame1");

    EXPECT_TRUE(keyController::routeBackKey());
    EXPECT_TRUE(h.g().isPause());
    EXPECT_TRUE(play->boxPause->isOpen());
    EXPECT_EQ(lastOn(2), "click");
    h.advance(400);

    EXPECT_TRUE(keyController::routeBackKey());
    h.advance(400);
    EXPECT_FALSE(h.g().isPause());
    EXPECT_FALSE(play->boxPause->isOpen());
    EXPECT_TRUE(play->isTicking());

    h.rt().scenes().openOverlay("overlay");
    h.frames(1);
    ASSERT_TRUE(h.g().isShowOverlay());
    EXPECT_TRUE(keyController::routeBackKey());
    h.frames(1);
    EXPECT_FALSE(h.g().isShowOverlay());
    EXPECT_FALSE(h.g().isPause()) << "closing an overlay does not pause";

    // Lose the level: the result dialog takes the keys and back does nothing.
    g = play;
    // String r - 1 is row r and index 4 is column 5. Even rows get '3' and odd rows '2', so row 4
    // is '3', row 5 is '2' and no two neighbours in the column are equal. Rows 1 to 3 stay empty.
    testing_support::Rows rows(12, ".........");
    for (int r = 4; r <= 12; ++r) rows[static_cast<size_t>(r - 1)][4] = r % 2 ? '2' : '3';
    setBoard(rows);
    land(std::array{1, 1, 1}, 5);
    // The outcome is already decided when land returns, but the result still has to be waited for.
    ASSERT_EQ(play->outcome(), Outcome::gameover);
    ASSERT_TRUE(waitForResult(20000));
    EXPECT_TRUE(keyController::routeBackKey());
    h.advance(400);
    EXPECT_FALSE(h.g().isPause());
    EXPECT_FALSE(play->boxPause->isOpen());
    EXPECT_TRUE(play->boxComplete->isOpen());
    g = nullptr;  // the scene owns it
}

TEST_F(PlaygameTest, LeavingStopsTheLevelEvenWithAKeyHeld) {
    h.key("left", "down");  // held across the scene change, its repeat running
    h.advance(400);
    // Taken before `play` is cleared: while the fixture held its own reference, the weak pointer
    // could not expire.
    std::weak_ptr<game::Game> weak = play;
    play = nullptr;
    h.rt().scenes().open("scripts.menu");
    h.advance(100);
    EXPECT_EQ(h.rt().scenes().find("scripts.playgame"), nullptr);
    EXPECT_TRUE(weak.expired()) << "nothing keeps the controller alive";
    EXPECT_EQ(lastOn(1), "menu");
    // The key is still down here, so a repeat or timer left over from the level would have three
    // seconds to fire.
    h.advance(3000);
    h.key("left", "up");
    h.advance(100);
}

}  // namespace
