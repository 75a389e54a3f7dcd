// Many levels in a row in the real play scene with the greedy player at the keys, and pauses, resumes,
// restarts, replays and next levels at random moments under a fixed seed. The sanitizer build turns any
// touch of a removed jewel, timer or dialog into a failure; the board must stay whole throughout.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "autoplay/autoplay.h"
#include "app/application.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "game/play_controller.h"
#include "game/board.h"
#include "game/jewels.h"
#include "support/harness.h"
#include "screens/menu.h"
#include "screens/play_screen.h"

namespace {

using testing_support::Harness;

// The mapping's back key, and the platform's own.
constexpr const char* kBack = "buttonX";
constexpr const char* kPlatformBack = "back";
// Enough virtual time for the levels below, never reached by a player that wins.
constexpr double kBudgetMs = 30 * 60 * 1000;
constexpr int kWins = 15;
// A level's keys go live 100 ms after it starts; a dialog closes in 50 ms before the level starts.
constexpr int kSettleMs = 300;

class Soak : public ::testing::Test {
  protected:
    Harness h;
    std::mt19937 rng{20261222};
    autoplay::Player player;

    void SetUp() override {
        // A saved mapping, so the game opens the menu and the keys reach the play.
        h.saveRemoteKeys();
        startup::startApplication(h.rt());
        h.advance(1500);
        ASSERT_EQ(h.rt().scenes().currentName(), screens::MenuScene::kName);
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 1};
        h.rt().scenes().open(screens::PlayScene::kName, level);
        h.advance(500);
        ASSERT_NE(autoplay::findPlayController(h.rt()), nullptr);
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void playFor(double ms) {
        for (double end = h.rt().now() + ms; h.rt().now() < end;) {
            player.frame(h.rt());
            h.frames(1);
        }
        player.release(h.rt());
        h.frames(1);
    }

    void pressKey(const char* name) {
        player.release(h.rt());
        h.frames(1);
        h.press(name);
    }

    void tap(const platform::DisplayObject& button) {
        platform::Bounds b = button.screenBounds();
        h.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }

    // A dialog's buttons and keys are live once it has popped in.
    bool waitShown(const dialogs::Dialog& dialog) {
        for (int i = 0; i < 120 && !dialog.isShown(); ++i) h.frames(1);
        return dialog.isShown();
    }

    bool tapWhenShown(const dialogs::Dialog& dialog, const platform::DisplayObject& button) {
        if (!waitShown(dialog)) return false;
        tap(button);
        return true;
    }

    // Pauses in one of the three ways a player has; gives its name.
    const char* pause(game::PlayController& g) {
        switch (uniform(0, 2)) {
            case 0:
                pressKey(kBack);
                return "the mapped back key";
            case 1:
                pressKey(kPlatformBack);
                return "the platform's back key";
            default:
                tap(*g.pauseButton);
                return "the pause button";
        }
    }

    // Every jewel on the board has its sprite, standing where its cell is; an empty cell has none.
    static void expectWholeBoard(const game::PlayController& g) {
        const board::Board& b = *g.board;
        for (int r = 1; r <= b.rowCount; ++r)
            for (int c = 1; c <= b.columnCount; ++c) {
                const board::Cell& cell = *b.cell(r, c);
                ASSERT_EQ(cell.value != 0, cell.jewel != nullptr) << "cell " << r << "," << c;
                if (!cell.jewel) continue;
                ASSERT_FALSE(cell.jewel->isRemoved()) << "cell " << r << "," << c;
                ASSERT_EQ(cell.jewel->row, r);
                ASSERT_EQ(cell.jewel->col, c);
            }
    }
};

TEST_F(Soak, LevelAfterLevelWithPausesRestartsAndReplays) {
    int wins = 0, losses = 0, pauses = 0, restarts = 0;
    std::set<std::pair<int, int>> levels;
    while (wins < kWins && h.rt().now() < kBudgetMs) {
        game::PlayController* g = autoplay::findPlayController(h.rt());
        ASSERT_NE(g, nullptr);
        game::Application& state = game::application();
        levels.insert({state.lastStarted.world.value_or(0), state.lastStarted.level.value_or(0)});
        dialogs::LevelResultDialog& result = *g->resultDialog;
        if (g->outcome()) {
            // The result dialog opens a few seconds after the level's end.
            h.advance(uniform(2500, 4000));
            if (!result.isOpen()) continue;
            bool won = result.resultType() == game::LevelResult::Won;
            ++(won ? wins : losses);
            bool next = won && uniform(0, 9) > 0;
            EXPECT_TRUE(tapWhenShown(result, next ? *result.btnNext : *result.btnReload));
            h.advance(uniform(kSettleMs, 1500));
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(expectWholeBoard(*g)) << "at " << h.rt().now() << " ms";
        int action = uniform(0, 99);
        if (action < 82) {
            playFor(uniform(100, 6000));
            continue;
        }
        if (action < 85) {
            // The player looks away: the columns land where they spawn, and the board may overflow.
            h.advance(uniform(10000, 40000));
            continue;
        }
        const char* how = pause(*g);
        h.frames(1);
        ASSERT_TRUE(g->pauseDialog->isOpen()) << how << " at " << h.rt().now() << " ms";
        ++pauses;
        if (action < 97) {
            h.advance(uniform(0, 2000));
            // The platform's back key resumes at any moment; the dialog's own key and button once it shows.
            switch (uniform(0, 2)) {
                case 0:
                    pressKey(kPlatformBack);
                    break;
                case 1:
                    EXPECT_TRUE(waitShown(*g->pauseDialog));
                    pressKey(kBack);
                    break;
                default:
                    EXPECT_TRUE(tapWhenShown(*g->pauseDialog, *g->pauseDialog->btnResume));
            }
        } else {
            EXPECT_TRUE(tapWhenShown(*g->pauseDialog, *g->pauseDialog->btnReload));
            ++restarts;
        }
        h.advance(uniform(kSettleMs, 800));
        EXPECT_FALSE(key_controller::isPlayPaused()) << "at " << h.rt().now() << " ms";
    }
    EXPECT_EQ(wins, kWins) << "the player should win level after level";
    EXPECT_GE(levels.size(), 5u);
    EXPECT_GT(losses, 0) << "a game over and its replay belong to the run";
    std::printf("soak: %d wins, %d losses, %zu levels, %d pauses, %d restarts, %.0f s of play\n", wins,
                losses, levels.size(), pauses, restarts, h.rt().now() / 1000);
}

}  // namespace
