// Play input: touch gestures on the whole screen and the mapped keys with their auto-repeat, through the
// real input queue and the real key controller.
#include <gtest/gtest.h>

#include <functional>

#include "ui/controls_hint.h"
#include "game/play_fixture.h"

namespace {

using testing_support::kKeyBack;
using testing_support::Rows;

constexpr float kX = 690, kY = 500;  // over the board, away from every button

struct PlayInputTest : ::testing::Test, testing_support::PlayFixture {
    void SetUp() override {
        start();
        setBoard(Rows(12, "........."));
    }
    // A fresh column (1, 2, 3 top first) at rows 1 to 3 of `col`, with its fall counter at 0.
    void freshColumn(int col = 5) {
        game::PlayController::LandingSetup s;
        s.target = 1000;
        s.values = std::array{1, 2, 3};
        s.col = col;
        ASSERT_TRUE(g->setupLanding(s));
        g->fallFrames = 0;
    }
    std::array<int, 3> order() {
        std::array<int, 3> v{};
        for (int i = 0; i < 3; ++i)
            v[static_cast<size_t>(i)] = column().jewels[static_cast<size_t>(i)]->value;
        return v;
    }
    // Advances to `ms` after `from` (virtual time).
    void until(double from, double ms) {
        const double to = from + ms - h.rt().now();
        if (to > 0) h.advance(to);
    }
};

struct Step {
    const char* phase;
    float dx, dy;
    double waitMs = 0;  // before the event
};

std::vector<Step> drag(float toX, float toY, int steps, double totalMs) {
    std::vector<Step> out{{"began", 0, 0}};
    for (int i = 1; i <= steps; ++i)
        out.push_back({"moved", toX * i / steps, toY * i / steps, totalMs / (steps + 1)});
    out.push_back({"ended", toX, toY, totalMs / (steps + 1)});
    return out;
}

TEST_F(PlayInputTest, GesturesMoveDropAndCycleByTheirThresholds) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        int cols, rows;  // column and row change of the column
        bool dropped, cycled;
    } cases[] = {
        {"slow drag of 200 to the right", drag(200, 0, 40, 0), 3, 0, false, false},
        {"slow drag of 200 to the left", drag(-200, 0, 40, 0), -3, 0, false, false},
        {"a drag of exactly 60 stays", drag(60, 0, 12, 0), 0, 0, false, false},
        {"a drag of 61 steps once", drag(61, 0, 1, 600), 1, 0, false, false},
        {"quick swipe down", drag(0, 100, 2, 200), 0, 2, true, false},
        {"quick swipe up", drag(0, -100, 2, 200), 0, 0, true, false},
        {"slow swipe down soft-drops by whole steps", drag(0, 100, 20, 400), 0, 2, false, false},
        {"a flick that strays sideways",
         {{"began", 0, 0}, {"moved", 65, 100, 50}, {"ended", 65, 100, 50}},
         0,
         1,
         false,
         false},
        {"tap within 10", {{"began", 0, 0}, {"ended", 10, -10, 60}}, 0, 0, false, true},
        {"release 20 away", {{"began", 0, 0}, {"ended", 20, 0, 60}}, 0, 0, false, false},
        {"moved and back: no cycle",
         {{"began", 0, 0}, {"moved", 70, 0, 50}, {"ended", 5, 0, 50}},
         1,
         0,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBoard(Rows(12, "........."));
        freshColumn();
        const int col = column().col, row = column().row;
        const auto before = order();
        for (const auto& s : c.steps) {
            if (s.waitMs > 0) h.advance(s.waitMs);
            h.touch(s.phase, kX + s.dx, kY + s.dy);
        }
        EXPECT_EQ(!g->acceptsMoves, c.dropped);
        EXPECT_EQ(g->hardDropping || !g->isFalling(), c.dropped);
        if (!c.dropped) {
            EXPECT_EQ(column().col - col, c.cols);
            EXPECT_EQ(column().row - row, c.rows);
        }
        EXPECT_EQ(order() != before, c.cycled);
        EXPECT_TRUE(g->tapTurns || !g->acceptsMoves) << "every release lets the next tap cycle";
    }
}

// The play is scaled to the window as a whole, and the gestures with it: a drag of one cell's width on screen
// moves the column one column, and a slow drag of two cells' height steps it down two rows, in a window much
// wider or much taller than the screen's shape.
TEST_F(PlayInputTest, ADragOfOneCellMovesTheColumnOneCellAtAnyWindowShape) {
    for (auto [w, hgt] : {std::pair{2520, 1080}, {720, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(hgt));
        g->stop();
        g->destroy();
        g->remove();
        h.rt().setWindowPixelSize(w, hgt);
        start();
        setBoard(Rows(12, "........."));
        freshColumn();
        const platform::Bounds cell = column().jewels[2]->screenBounds();
        const float cellW = cell.xMax - cell.xMin, cellH = cell.yMax - cell.yMin;
        const int col = column().col, row = column().row;
        h.drag(kX, kY, kX + cellW * 1.05f, kY, 10);
        EXPECT_EQ(column().col - col, 1);
        h.drag(kX, kY, kX, kY + cellH * 1.2f, 40);  // slowly, one moved event per frame: no flick
        EXPECT_EQ(column().row - row, 2);
    }
}

TEST_F(PlayInputTest, AHardDropFallsTwoRowsAFrameAndLandsOnTheNextFrame) {
    freshColumn();
    const int spawns = g->spawnCount();
    h.touch("began", kX, kY);
    h.advance(100);
    h.touch("ended", kX, kY + 100);
    int frames = 1;
    while (g->spawnCount() == spawns && frames < 20) h.frames(1), ++frames;
    EXPECT_EQ(frames, 6) << "nine rows: two a frame from the release frame on, then the landing frame";
    EXPECT_EQ(boardRows()[11], "....3....");
}

// What a desktop player presses first: Up and Space did nothing, the jewels turned on Enter only. Beside
// the mapped keys, Up turns and Space drops; a Space the player gave an action keeps that action.
TEST_F(PlayInputTest, UpTurnsAndSpaceDropsBesideTheMappedKeys) {
    const struct {
        const char* key;
        bool spaceMappedToSelect;
        bool cycled, dropped;
    } cases[] = {
        {"up", false, true, false},
        {testing_support::kKeySelect, false, true, false},
        {"space", false, false, true},
        {"space", true, true, false},
        {"x", false, false, false},  // a key of nothing does nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.spaceMappedToSelect ? ", space mapped to select" : ""));
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        if (c.spaceMappedToSelect) key_controller::currentState()->mapping[4].keyName = "space";
        setBoard(Rows(12, "........."));
        freshColumn();
        const auto before = order();
        h.press(c.key);
        EXPECT_EQ(order() != before, c.cycled);
        EXPECT_EQ(g->hardDropping, c.dropped);
    }
}

// The first level shows which keys play until the first move; the pause dialog always shows them.
TEST_F(PlayInputTest, TheControlsHintStaysUntilTheFirstMoveAndNamesTheMappedKeys) {
    ASSERT_NE(g->controlsHint, nullptr) << "level 1 opens with the hint";
    EXPECT_EQ(g->controlsHint->label->text(),
              "LEFT/RIGHT move    UP/ENTER turn\nDOWN faster    SPACE drop    ESC/(X) pause");
    ASSERT_NE(g->pauseDialog->controlsHint, nullptr);
    h.advance(3000);
    EXPECT_NE(g->controlsHint, nullptr) << "waiting is no move";
    freshColumn();
    h.press("left");
    EXPECT_EQ(g->controlsHint, nullptr);
    g->restart();
    h.advance(150);
    ASSERT_NE(g->controlsHint, nullptr) << "a new play of level 1 shows it again";
    h.touch("began", kX, kY);
    h.touch("ended", kX + 5, kY);  // a tap turns the jewels
    EXPECT_EQ(g->controlsHint, nullptr);

    g->restart();
    h.advance(150);
    ASSERT_NE(g->controlsHint, nullptr);
    Rows stacked(12, ".........");
    for (int r = 4; r <= 12; ++r) stacked[static_cast<size_t>(r - 1)][4] = r % 2 ? '2' : '3';
    setBoard(stacked);
    for (int i = 0; i < 600 && !g->outcome(); ++i) h.advance(100);
    ASSERT_TRUE(g->outcome()) << "the column lands on the full middle column";
    EXPECT_EQ(g->controlsHint, nullptr) << "a level that ends before the first move takes the hint away";
}

TEST_F(PlayInputTest, HeldKeysRepeatAfterTheirDelayAndStopOnRelease) {
    const struct {
        const char* key;
        double every;
        std::function<int(testing_support::PlayFixture&)> position;
        int step;
    } cases[] = {
        {"left", 50, [](testing_support::PlayFixture& f) { return f.column().col; }, -1},
        {"right", 50, [](testing_support::PlayFixture& f) { return f.column().col; }, 1},
        {"down", 30, [](testing_support::PlayFixture& f) { return f.column().row; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        freshColumn(c.step < 0 ? 9 : 1);
        const int start = c.position(*this);
        h.key(c.key, "down");
        const double t0 = h.rt().now();
        EXPECT_EQ(c.position(*this), start + c.step) << "one step at once";
        until(t0, 290);
        EXPECT_EQ(c.position(*this), start + c.step);
        for (int n = 0; n < 3; ++n) {
            until(t0, 300 + n * c.every + 17);
            EXPECT_EQ(c.position(*this), start + (2 + n) * c.step) << "repeat " << n;
        }
        h.key(c.key, "up");
        const int held = c.position(*this);
        h.advance(200);
        EXPECT_EQ(c.position(*this), held) << "the release stops the repeat at once";
    }
}

TEST_F(PlayInputTest, AHeldKeyKeepsSteeringTheNextColumnAfterALanding) {
    freshColumn();
    const int spawns = g->spawnCount();
    h.key("down", "down");
    for (int i = 0; i < 200 && g->spawnCount() == spawns; ++i) h.frames(1);
    ASSERT_EQ(g->spawnCount(), spawns + 1);
    const int row = column().row;
    h.advance(100);
    EXPECT_GE(column().row, row + 3) << "the repeat drives the new column down";
    h.key("down", "up");
    const int held = column().row;
    h.advance(300);
    EXPECT_EQ(column().row, held);
}

TEST_F(PlayInputTest, AColumnAtRestLandsOnTheNextFrameByKeyOrFlick) {
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"down key",
         [&] {
             h.key("down", "down");
             h.key("down", "up");
         }},
        {"flick",
         [&] {
             h.touch("began", kX, kY);
             h.touch("ended", kX, kY + 80);
             h.frames(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(12, ".........");
        rows[11] = "....4....";
        setBoard(rows);
        freshColumn();
        column().row = 9;
        column().placeJewels();
        ASSERT_FALSE(column().canMoveDown());
        const int spawns = g->spawnCount();
        c.act();
        EXPECT_EQ(g->spawnCount(), spawns + 1) << "landed, and the next column is on its way";
        EXPECT_EQ(boardRows()[8], "....1....");
    }
}

TEST_F(PlayInputTest, KeysDoNotReachTheColumnWhileADialogIsUp) {
    freshColumn();
    const float restX = g->pauseButton->x;
    h.key(kKeyBack, "down");
    EXPECT_EQ(g->pauseButton->x, restX + 5) << "the back key presses the pause button";
    h.key(kKeyBack, "up");
    EXPECT_EQ(g->pauseButton->x, restX);
    ASSERT_TRUE(key_controller::isDialogShown());
    ASSERT_TRUE(key_controller::isPlayPaused());
    h.advance(400);
    const int col = column().col, row = column().row;
    const auto before = order();
    for (const char* key : {"left", "right", "down"}) {
        h.key(key, "down");
        h.advance(400);
        h.key(key, "up");
    }
    EXPECT_EQ(column().col, col);
    EXPECT_EQ(column().row, row);
    EXPECT_EQ(order(), before);

    g->pauseDialog->hide([&] { g->resume(); });
    h.advance(300);
    ASSERT_FALSE(key_controller::isDialogShown());
    h.key("left", "down");
    h.key("left", "up");
    EXPECT_EQ(column().col, col - 1);
}

// A flick is timed in play frames: under 300 ms of play (18 frames) it drops, and a pause between its
// press and its release does not count, so the same touches drop in a live play and in its replay.
TEST_F(PlayInputTest, AFlickIsTimedInPlayFramesThatAPauseDoesNotCount) {
    const struct {
        int framesBefore, framesAfter;  // of play, before and after the pause (if any)
        bool paused;
        bool dropped;
    } cases[] = {
        {8, 8, false, true},
        {8, 9, false, true},
        {9, 9, false, false},
        {5, 5, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.framesBefore) + " + " + std::to_string(c.framesAfter) + " frames" +
                     (c.paused ? ", paused between" : ""));
        setBoard(Rows(12, "........."));
        freshColumn();
        h.touch("began", kX, kY);  // one frame
        h.frames(c.framesBefore - 1);
        if (c.paused) {
            g->pause();
            h.advance(2000);
            g->resume();
            ASSERT_FALSE(key_controller::isPlayPaused());
        }
        h.frames(c.framesAfter - 1);
        h.touch("moved", kX, kY + 60);
        h.touch("ended", kX, kY + 100);
        EXPECT_EQ(!g->acceptsMoves, c.dropped);
    }
}

}  // namespace
