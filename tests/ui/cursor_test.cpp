// The pointer cursor: showing, sliding, its sounds, staying put and the press rings.
#include "ui/cursor.h"

#include <gtest/gtest.h>

#include "common/sound_channels.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "support/game_harness.h"

namespace {

// Length of one frame in milliseconds. Transitions are checked on frame boundaries, so waits and
// tolerances below add a frame or more to the nominal time.
constexpr double kFrame = platform::Runtime::kFrameMs;

// The two corrections differ from each other and from 1, so a scale that misses its factor or
// takes the other axis's factor fails a test. They are set before the backdrop is built. The
// pointer c refers into the app held by h, so it is valid only while the harness lives.
struct CursorTest : ::testing::Test {
    testing_support::GameHarness h;
    cursor::Cursor* c = nullptr;
    void SetUp() override {
        h.app().widthCorrection = 0.8f;
        h.app().heightCorrection = 1.25f;
        sounds::loadGameSounds();
        backdrop::build();
        c = &h.app().cursor;
        ASSERT_NE(c->cursor, nullptr);
    }
    // Waits 200 ms, longer than the fade-in of about 160 ms, so tests start from a settled arrow.
    // A failed assertion here leaves only this helper; the calling test still runs on.
    void showFully(float x, float y) {
        c->show(x, y);
        h.advance(200);
        ASSERT_EQ(c->cursor->alpha, 1);
    }
    // Gives channel and file stem of the latest play, such as "18:select", or an empty string when
    // nothing has played.
    std::string lastSound() {
        const auto& plays = h.rt().mixer().recentPlays();
        if (plays.empty()) return "";
        return std::to_string(plays.back().channel) + ":" + plays.back().path.stem().string();
    }
};

TEST_F(CursorTest, ShowPutsTheArrowAtOnceAndFadesItIn) {
    EXPECT_FALSE(c->isShown());
    EXPECT_EQ(c->cursor->alpha, 0);
    EXPECT_EQ(c->cursor->anchorX, 0);
    EXPECT_FLOAT_EQ(c->cursor->scaleX, 0.8f);
    EXPECT_FLOAT_EQ(c->cursor->scaleY, 1.25f);

    platform::make<platform::Rect>(&h.rt().stage(), 10.f, 10.f);  // something added later, like a dialog
    c->show(100, 200);
    EXPECT_TRUE(c->isShown());
    EXPECT_EQ(h.rt().stage().children().back(), c->group) << "the cursor must be above everything";
    EXPECT_EQ(c->cursor->x, 100);
    EXPECT_EQ(c->cursor->y, 200);
    h.advance(100);
    EXPECT_GT(c->cursor->alpha, 0);
    EXPECT_LT(c->cursor->alpha, 1);
    h.advance(60 + kFrame);
    EXPECT_EQ(c->cursor->alpha, 1);

    c->show(300, 400);  // an arrow already shown stays put
    h.advance(200);
    EXPECT_EQ(c->cursor->x, 100);
    EXPECT_EQ(c->cursor->y, 200);
}

TEST_F(CursorTest, SetPositionSlidesTheShownArrow) {
    showFully(100, 200);
    c->setPosition(300, 400);
    // Half of the 100 ms slide, so the arrow must be strictly between both ends.
    h.advance(50);
    EXPECT_GT(c->cursor->x, 100);
    EXPECT_LT(c->cursor->x, 300);
    h.advance(50 + kFrame);
    EXPECT_EQ(c->cursor->x, 300);
    EXPECT_EQ(c->cursor->y, 400);

    c->hide();
    c->setPosition(500, 600);  // a hidden arrow appears where it is sent
    EXPECT_EQ(c->cursor->x, 500);
    EXPECT_EQ(c->cursor->y, 600);
}

TEST_F(CursorTest, SoundSaysWhetherTheArrowMoves) {
    // Each step is judged against the place the previous one asked for: a new place gives select,
    // a repeated one click2. The last step differs by a single unit in y, so both coordinates
    // count.
    const struct {
        float x, y;
        bool move;
        const char* sound;
    } steps[] = {
        {100, 200, false, "18:select"}, {100, 200, false, "18:click2"}, {300, 200, true, "18:select"},
        {300, 200, true, "18:click2"},  {300, 201, false, "18:select"},
    };
    for (const auto& s : steps) {
        if (s.move)
            c->setPosition(s.x, s.y);
        else
            c->show(s.x, s.y);
        EXPECT_EQ(lastSound(), s.sound) << s.x << "," << s.y;
        // Outlasts both the fade-in and the slide, so no step begins while the arrow is still
        // moving.
        h.advance(200);
    }
}

// A player may look a long while before the next key: the arrow must still mark the choice then.
TEST_F(CursorTest, StaysOnItsPlaceUntilHidden) {
    showFully(100, 200);
    h.advance(60000);
    EXPECT_TRUE(c->isShown());
    EXPECT_EQ(c->cursor->alpha, 1);
    c->hide();
    EXPECT_FALSE(c->isShown());
    EXPECT_EQ(c->cursor->alpha, 0);
}

TEST_F(CursorTest, HidingDuringTheFadeInKeepsTheArrowHidden) {
    c->show(100, 200);
    h.advance(50);
    c->hide();
    // Long enough for the interrupted fade to have finished, so one left running would show up as
    // a visible arrow.
    h.advance(300);
    EXPECT_EQ(c->cursor->alpha, 0);
    EXPECT_FALSE(c->isShown());
}

TEST_F(CursorTest, PressShowsNoRingsWhileTheArrowFadesIn) {
    c->show(100, 200);
    h.advance(50);
    bool called = false;
    c->effectPress([&] { called = true; });
    // Runs well past the end of the fade-in, which shows that the press is dropped with its
    // callback and not merely postponed.
    h.advance(1000);
    for (const auto& ring : c->circle) EXPECT_EQ(ring.image->alpha, 0);
    EXPECT_FALSE(called);
}

TEST_F(CursorTest, PressRingsGrowInTurnAndTheCallbackFollowsTheLast) {
    showFully(100, 200);
    double calledAt = -1;
    const double start = h.rt().now();
    c->effectPress([&] { calledAt = h.rt().now() - start; });
    for (const auto& ring : c->circle) {
        EXPECT_EQ(ring.image->x, 100);
        EXPECT_EQ(ring.image->y, 200);
        // Rings start at 0.3 of the arrow's base scale: 0.24 across and 0.375 down.
        EXPECT_FLOAT_EQ(ring.image->scaleX, 0.3f * 0.8f);
        EXPECT_FLOAT_EQ(ring.image->scaleY, 0.3f * 1.25f);
        EXPECT_EQ(ring.image->alpha, 1);
    }

    // Growth ends at delay plus time, so at 200, 300 and 400 ms; a 300 ms fade follows, ending at
    // 500, 600 and 700 ms. The third ring is therefore the last.
    const struct { double delay, grow, time; } rings[] = {{0, 1.4, 200}, {50, 1.2, 250}, {100, 1.0, 300}};
    double grown[3] = {-1, -1, -1}, faded[3] = {-1, -1, -1};
    while (h.rt().now() - start < 1000) {
        h.frames(1);
        const double t = h.rt().now() - start;
        for (int i = 0; i < 3; ++i) {
            const auto& r = c->circle[i];
            // The first frame at the target scale is recorded, 1.12 for the first ring. Fading
            // counts only after that, and a stage never reached keeps -1 and fails the checks
            // below.
            if (grown[i] < 0 && std::abs(r.image->scaleX - rings[i].grow * 0.8) < 1e-4) grown[i] = t;
            if (grown[i] >= 0 && faded[i] < 0 && r.image->alpha == 0) faded[i] = t;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double end = rings[i].delay + rings[i].time;
        EXPECT_NEAR(grown[i], end, 2 * kFrame) << "ring " << i + 1;
        EXPECT_NEAR(faded[i], end + 300, 3 * kFrame) << "ring " << i + 1;
        EXPECT_FLOAT_EQ(c->circle[i].image->scaleX, 0.8f) << "back to its base scale";
        EXPECT_FLOAT_EQ(c->circle[i].image->scaleY, 1.25f);
    }
    EXPECT_NEAR(calledAt, faded[2], kFrame);
}

TEST_F(CursorTest, ShowHidesRunningRings) {
    showFully(100, 200);
    bool called = false;
    c->effectPress([&] { called = true; });
    h.advance(100);
    // The arrow is already shown at this very place, yet the call must still stop the rings and
    // drop their callback.
    c->show(100, 200);
    h.advance(1000);
    for (const auto& ring : c->circle) EXPECT_EQ(ring.image->alpha, 0);
    EXPECT_FALSE(called);
}

}  // namespace
