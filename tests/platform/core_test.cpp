// Timers and animations in virtual time, and callbacks that change what the frame is walking.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/animation.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/timers.h"
#include "support/harness.h"

using namespace platform;
using testing_support::Harness;

namespace {

using Log = std::vector<std::string>;

// ---- Timers

TEST(Timers, FireInTheFirstFrameWhoseTimeReachesTheirDueTime) {
    // Frame k happens at k * 1000 / 60 ms, so a delay that lands exactly on a frame fires in that frame.
    const struct {
        // Milliseconds counted from the current frame. 16 is reached by frame 1 at 16.67 ms, while
        // 17 just misses it and waits for frame 2 at 33.3 ms; 0 still waits for the next frame
        // instead of firing at once.
        double delay;
        int64_t frames;
    } cases[] = {{0, 1},    {16, 1},   {1000.0 / 60, 1}, {17, 2},    {50, 3},    {100, 6},
                 {250, 15}, {800, 48}, {1000, 60},       {1001, 61}, {2000, 120}};
    // All cases share one harness, so each timer is set at a later frame than the one before; the
    // count must come out the same whatever frame it starts from.
    Harness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        int64_t start = h.rt().frame(), firedAt = -1;
        h.rt().timers().after(c.delay, [&](TimerEvent&) { firedAt = h.rt().frame(); });
        // Two frames past the expected one let a late firing show up with its real frame count,
        // not as one that did not happen.
        h.frames(static_cast<int>(c.frames) + 2);
        EXPECT_EQ(firedAt - start, c.frames);
    }
}

TEST(Timers, AdvanceRunsEveryFrameUpToTheGivenTime) {
    Harness h;
    int64_t firedAt = -1;
    h.rt().timers().after(800, [&](TimerEvent&) { firedAt = h.rt().frame(); });
    // Frame 47 falls at 783.3 ms and frame 48 at exactly 800 ms, so 799 ms must stop short of the
    // timer.
    h.advance(799);
    EXPECT_EQ(h.rt().frame(), 47);
    EXPECT_EQ(firedAt, -1);
    // The part of a frame left over from the first call has to be kept: 799 + 1 reaches frame 48,
    // whereas 1 ms counted from frame 47's own time would end at 784.3 ms and run nothing.
    h.advance(1);
    EXPECT_EQ(h.rt().frame(), 48);
    EXPECT_EQ(firedAt, 48);
}

TEST(Timers, RepeatingTimerKeepsItsScheduleAndExpiresAfterItsLastIteration) {
    // 40 ms tells a kept schedule (40, 80, 120) from one restarted at each firing (50, 100, 150).
    const struct {
        double period;
        // The frames of the three firings. For 40 ms the due times 40, 80 and 120 round up to
        // frames 3 (50 ms), 5 (83.3 ms) and 8 (133.3 ms); a schedule restarted at each firing
        // would give 3, 6, 9, the same as for 50 ms.
        std::vector<int64_t> frames;
    } cases[] = {{50, {3, 6, 9}}, {40, {3, 5, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        Harness h;
        std::vector<int64_t> frames;
        std::vector<int> counts;
        TimerHandle t = h.rt().timers().every(
            c.period,
            [&](TimerEvent& e) {
                frames.push_back(h.rt().frame());
                counts.push_back(e.count);
            },
            3);
        // Stops one frame short of the last firing, so that the single frame after it shows the
        // handle going from active to expired.
        h.frames(static_cast<int>(c.frames.back()) - 1);
        EXPECT_TRUE(t.isActive());
        EXPECT_FALSE(t.isExpired());
        h.frames(1);
        EXPECT_TRUE(t.isExpired());
        EXPECT_FALSE(t.isActive());
        // Long enough for several more periods, so a fourth firing would be recorded; the timer
        // must also have left the list by itself.
        h.frames(30);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(h.rt().timers().count(), 0u);
    }
}

TEST(Timers, ZeroOrNegativeIterationsRepeatUntilCancelled) {
    for (int iterations : {0, -1}) {
        SCOPED_TRACE(iterations);
        Harness h;
        int fired = 0;
        TimerHandle t = h.rt().timers().every(
            100, [&](TimerEvent&) { ++fired; }, iterations);
        // The twentieth firing is due at 2000 ms, exactly on frame 120, and advance includes that
        // frame.
        h.advance(2000);
        EXPECT_EQ(fired, 20);
        EXPECT_TRUE(t.isActive());
        t.cancel();
        h.advance(1000);
        EXPECT_EQ(fired, 20);
        EXPECT_TRUE(t.isCancelled());
        // Cancelled and expired are separate ends: a timer stopped by hand does not report that it
        // ran out of iterations.
        EXPECT_FALSE(t.isExpired());
    }
}

TEST(Timers, PauseAndResumeShiftTheScheduleByThePausedSpan) {
    Harness h;
    std::vector<int64_t> fired;
    TimerHandle t = h.rt().timers().every(
        50, [&](TimerEvent&) { fired.push_back(h.rt().frame()); }, 3);
    h.frames(4);  // fired at frame 3; next due at 100 ms, 33.3 ms away
    t.pause();
    EXPECT_TRUE(t.isPaused());
    h.frames(6);  // frame 10: it would have fired at frame 6 and 9
    EXPECT_EQ(fired, (std::vector<int64_t>{3}));
    // Frame 10 is at 166.7 ms, so the remaining 33.3 ms end at 200 ms, which is frame 12; the
    // third and last firing follows at 250 ms, frame 15.
    t.resume();  // due 33.3 ms after frame 10, at frame 12, then every 50 ms
    EXPECT_FALSE(t.isPaused());
    h.frames(20);
    EXPECT_EQ(fired, (std::vector<int64_t>{3, 12, 15}));
}

// ---- Clocks

// A paused clock holds everything that runs on it, what its callbacks start meanwhile included, and on
// resume each goes on with the time it had left.
TEST(Clocks, PauseHoldsTheirTimersAnimationsAndSpritesAndWhatTheyStartMeanwhile) {
    Harness h;
    auto clock = h.rt().newClock();
    Log log;
    // Stamps use the runtime's frame, not the clock's, so the length of the pause shows up in the
    // log.
    auto stamp = [&](const std::string& what) { log.push_back(what + "@" + std::to_string(h.rt().frame())); };
    auto rect = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    // Due on frame 6, the very frame after which the clock is paused. The timer it chains has its
    // full 50 ms left at that moment.
    clock->timers().after(100, [&](TimerEvent&) {
        stamp("due");
        // Started by a callback that fires on the pausing frame: it must wait for the resume as well.
        clock->timers().after(50, [&](TimerEvent&) { stamp("chained"); });
    });
    Tween tw;
    // Frame 6 leaves 900 of the 1000 ms to run, so with 180 frames of pause the move ends at 60 +
    // 180 = 240.
    tw.x = 60;
    tw.time = 1000;
    tw.onComplete = [&] { stamp("moved"); };
    clock->animations().animate(rect, tw);
    auto sheet = std::make_shared<FrameSheet>(FrameSheet{"none.png", 10, 10, 4});
    auto sprite =
        make<Sprite>(&h.rt().stage(), sheet, std::vector<SpriteSequence>{{"run", 1, 4, {}, 400, 1}});
    // Ties the sprite to the pausable clock. Its 400 ms are 24 frames, which the pause moves from
    // frame 24 to 204.
    sprite->followClock(clock);
    sprite->addEventListener("sprite", typed<SpriteEvent>([&](SpriteEvent& e) {
                                 if (e.phase == "ended") stamp("ended");
                                 return false;
                             }));
    sprite->play();
    int plainAt = 0;
    // A control on the runtime's own timers: 1500 ms is frame 90, in the middle of the pause.
    h.rt().timers().after(1500, [&](TimerEvent&) { plainAt = static_cast<int>(h.rt().frame()); });

    h.frames(6);  // 100 ms: "due" fires, and the clock pauses in the same frame
    clock->pause();
    ASSERT_EQ(log, (Log{"due@6"}));
    // The values at the moment of the pause, compared after 3000 ms of runtime to show that
    // nothing moved.
    const float x = rect->x;
    const int frame = sprite->frame();
    // Work added to a clock that is already paused must wait too. Even a delay of 0 fires only in
    // the first frame after the resume, 187.
    clock->timers().after(0, [&](TimerEvent&) { stamp("made while paused"); });
    clock->animations().animate(rect, Tween{.y = 30, .time = 100});
    h.advance(3000);
    EXPECT_EQ(log, (Log{"due@6"}));
    EXPECT_EQ(rect->x, x);
    EXPECT_EQ(rect->y, 0);
    EXPECT_EQ(sprite->frame(), frame);
    EXPECT_TRUE(clock->isPaused());
    EXPECT_EQ(plainAt, 90) << "the runtime's own timers go on";

    clock->resume();  // at frame 186: 180 frames paused
    h.advance(2000);
    // Each stamp is the frame it would have had plus the 180 paused ones: the chained timer was
    // due 3 frames after frame 6, so 9 becomes 189. The timer made during the pause comes first
    // because it had no time left to wait.
    EXPECT_EQ(log, (Log{"due@6", "made while paused@187", "chained@189", "ended@204", "moved@240"}));
    EXPECT_EQ(rect->x, 60);
    EXPECT_EQ(rect->y, 30);
}

// A stepped clock moves only when stepped, to exactly steps x frame length, however the runtime's frames
// ran meanwhile; a pause holds its steps; a restart begins again at 0 with nothing left pending.
TEST(Clocks, ASteppedClockKeepsExactlyItsStepsTime) {
    Harness h;
    auto clock = h.rt().newSteppedClock();
    std::vector<int64_t> firedAt;
    // Records the clock's own step count; 50 ms are 3 steps, so the firings must fall on steps 3,
    // 6, 9 and so on.
    clock->timers().every(50, [&](TimerEvent&) { firedAt.push_back(clock->steps()); });
    h.advance(1000);
    EXPECT_EQ(clock->now(), 0) << "the runtime does not move it";
    EXPECT_TRUE(firedAt.empty());
    // Steps 1000 to 1499 of the loop fall in the pause and do not count, which leaves 2500 steps
    // and 2500 / 3 = 833 whole periods. The runtime frames mixed in at uneven intervals must
    // change neither number.
    for (int i = 0; i < 3000; ++i) {
        if (i == 1000) clock->pause();
        if (i == 1500) clock->resume();
        clock->step();
        if (i % 7 == 0) h.frames(i % 3);
    }
    EXPECT_EQ(clock->steps(), 2500);
    // Compared for exact equality on purpose: adding the frame length 2500 times could drift by a
    // rounding error, and the product cannot build one up.
    EXPECT_EQ(clock->now(), 2500 * Runtime::kFrameMs) << "multiplied, not summed up";
    ASSERT_EQ(firedAt.size(), 833u);
    for (size_t k = 0; k < firedAt.size(); ++k) EXPECT_EQ(firedAt[k], static_cast<int64_t>(3 * (k + 1)));

    // A restart drops the repeating timer as well as the time, so whatever needs a timer
    // afterwards has to set it again.
    clock->restart();
    EXPECT_EQ(clock->now(), 0);
    EXPECT_EQ(clock->timers().count(), 0u);
    clock->step();
    EXPECT_EQ(firedAt.size(), 833u);
}

// At speed n the runtime runs n frames for each frame of real time; any other speed is 1.
TEST(RuntimeSpeed, AdvanceAndTheWindowsFrameRunSpeedFramesEach) {
    // Only 1, 2 and 4 are taken as asked. Other values, in between, above or below, fall back to 1
    // and are not rounded to the nearest allowed speed.
    const struct {
        int asked, speed;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {3, 1}, {0, 1}, {-2, 1}, {8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Harness h;
        h.rt().setSpeed(c.asked);
        EXPECT_EQ(h.rt().speed(), c.speed);
        // Time given to advance is real time: 1000 ms are 60 real frames, so at speed 4 the
        // runtime reaches frame 240, then 244 after one more real frame, then 246 after two
        // runtime frames.
        h.advance(1000);
        EXPECT_EQ(h.rt().frame(), 60 * c.speed);
        h.rt().stepRealFrame();
        EXPECT_EQ(h.rt().frame(), 61 * c.speed);
        h.rt().stepFrames(2);
        EXPECT_EQ(h.rt().frame(), 61 * c.speed + 2) << "stepFrames counts runtime frames";
    }
}

TEST(Clocks, ADroppedClockTakesItsTimersWithoutCallingThem) {
    Harness h;
    int fired = 0, cancelled = 0;
    // Declared outside the block so that the handle outlives the clock whose timer it names.
    TimerHandle timer;
    {
        auto clock = h.rt().newClock();
        timer = clock->timers().after(50, [&](TimerEvent&) { ++fired; });
        Tween tw;
        tw.alpha = 0;
        // Dropping a clock is not a cancellation, so this must stay uncalled, unlike when an
        // animation is cancelled by hand.
        tw.onCancel = [&] { ++cancelled; };
        clock->animations().animate(make<Rect>(&h.rt().stage(), 1.f, 1.f), tw);
    }
    // Runs well past the 50 ms at which the timer would have been due.
    h.advance(1000);
    timer.pause();  // a handle that outlived its clock is harmless
    timer.resume();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(timer.isActive());
}

// ---- Animations

struct EasingCase {
    const char* name;
    Easing fn;
    double mid;  // the curve's value halfway
};

TEST(Animations, EasingShapesTheMiddleAndTheEndIsExact) {
    // Halfway values worked out from the curves: inCubic is 0.5 cubed, 0.125; inExpo is 2 to the
    // power -5, 0.03125, and outExpo is 1 minus that. The back and elastic curves overshoot, so
    // values below 0 or above 1 are right here and must not be clamped.
    const EasingCase cases[] = {
        {"linear", easing::linear, 0.5},
        {"inQuad", easing::inQuad, 0.25},
        {"outQuad", easing::outQuad, 0.75},
        {"inOutQuad", easing::inOutQuad, 0.5},
        {"inCubic", easing::inCubic, 0.125},
        {"outCubic", easing::outCubic, 0.875},
        {"inOutCubic", easing::inOutCubic, 0.5},
        {"inExpo", easing::inExpo, 0.03125},
        {"outExpo", easing::outExpo, 0.96875},
        {"inOutExpo", easing::inOutExpo, 0.5},
        {"inBack", easing::inBack, -0.0876975},
        {"outBack", easing::outBack, 1.0876975},
        {"inOutBack", easing::inOutBack, 0.5},
        {"outElastic", easing::outElastic, 1.015625},
        {"outBounce", easing::outBounce, 0.765625},
    };
    Harness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        int completed = 0;
        // x starts at 0 and goes to 1000, so halfway through it reads 1000 times the curve's
        // value.
        h.rt().animations().animate(
            r, Tween{.x = 1000.f, .time = 200, .easing = c.fn, .onComplete = [&] { ++completed; }});
        h.frames(6);  // 100 of 200 ms
        EXPECT_NEAR(r->x, 1000 * c.mid, 0.01);
        // Frame 11 of 12 is still running; the next one reaches 200 ms and must set the target
        // exactly, even for curves whose formula only comes close to 1.
        h.frames(5);
        EXPECT_EQ(completed, 0);
        h.frames(1);
        EXPECT_EQ(r->x, 1000.f);
        EXPECT_EQ(completed, 1);
        // Further frames must not report the completion again.
        h.frames(3);
        EXPECT_EQ(completed, 1);
        r->remove();
    }
}

TEST(Animations, EndInTheFrameThatReachesTheirTime) {
    // Started in any frame, a 200 ms animation ends 12 frames later, never one frame late through rounding.
    Harness h;
    for (int start = 0; start < 90; ++start) {
        SCOPED_TRACE(h.rt().frame());
        auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        int64_t endedAt = -1, from = h.rt().frame();
        h.rt().animations().animate(
            r, Tween{.x = 10.f, .time = 200, .onComplete = [&] { endedAt = h.rt().frame(); }});
        h.frames(12);
        EXPECT_EQ(endedAt - from, 12);
        r->remove();
        // One extra frame makes each pass 13 frames long, so the starts are 0, 13, 26 and on to
        // 1157, giving many different start times for rounding to go wrong in.
        h.frames(1);
    }
}

TEST(Animations, EndValuesAreExactlyTheTargets) {
    // Values where from + (to - from) does not round back to `to` in float.
    Harness h;
    auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    r->x = -331.911987f;
    r->y = 1157.11743f;
    r->rotation = 1831.55811f;
    auto& anim = h.rt().animations();
    anim.animate(r, Tween{.x = 1988.73926f, .time = 300});
    // animateFrom runs the other way: the given value is the start, and the target is the value y
    // held when it was called, 1157.11743.
    anim.animateFrom(r, Tween{.y = -1111.50183f, .time = 300});
    // With delta the value is an offset, so the target is the starting rotation plus it; the
    // expected sum below is taken in float in the same way.
    anim.animate(r, Tween{.rotation = -2184.40661f, .time = 300, .delta = true});
    h.advance(300);
    EXPECT_EQ(r->x, 1988.73926f);
    EXPECT_EQ(r->y, 1157.11743f);
    EXPECT_EQ(r->rotation, 1831.55811f + -2184.40661f);
}

TEST(Animations, DelayHoldsTheStartThenTheFullTimeRuns) {
    Harness h;
    auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    int64_t startedAt = -1, completedAt = -1;
    h.rt().animations().animate(r, Tween{.x = 300.f,
                                         .time = 100,
                                         .delay = 100,
                                         .onStart = [&] { startedAt = h.rt().frame(); },
                                         .onComplete = [&] { completedAt = h.rt().frame(); }});
    // Frame 5 is at 83.3 ms, inside the delay. Frame 6 at 100 ms calls onStart with x still at its
    // start, frame 9 is halfway through the 100 ms of movement, and frame 12 at 200 ms completes
    // it.
    h.frames(5);
    EXPECT_EQ(r->x, 0.f);
    EXPECT_EQ(startedAt, -1);
    h.frames(1);
    EXPECT_EQ(startedAt, 6);
    EXPECT_EQ(r->x, 0.f);
    h.frames(3);
    EXPECT_NEAR(r->x, 150.f, 1e-3);
    h.frames(3);
    EXPECT_EQ(completedAt, 12);
    EXPECT_EQ(r->x, 300.f);
}

TEST(Animations, CancelByHandleObjectOrTagCallsOnCancelOnceAndLeavesTheValue) {
    // The ways to cancel. The Object case ends what runs on the object and the Tag case what
    // carries the tag, so the bystander has a different object and a different tag and must
    // complete in each case.
    enum By { Handle, Object, Tag };
    for (By by : {Handle, Object, Tag}) {
        SCOPED_TRACE(by);
        Harness h;
        auto& anim = h.rt().animations();
        auto moving = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        auto bystander = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        int cancelled = 0, completed = 0, bystanderDone = 0;
        AnimationHandle handle = anim.animate(moving, Tween{.x = 600.f,
                                                            .time = 600,
                                                            .tag = "move",
                                                            .onComplete = [&] { ++completed; },
                                                            .onCancel = [&] { ++cancelled; }});
        anim.animate(bystander,
                     Tween{.x = 600.f, .time = 600, .tag = "other", .onComplete = [&] { ++bystanderDone; }});
        h.frames(6);
        EXPECT_NEAR(moving->x, 100.f, 1e-3);
        // Cancelling again must find nothing left to cancel, so onCancel still counts one call.
        for (int twice = 0; twice < 2; ++twice) {
            if (by == Handle) handle.cancel();
            if (by == Object) anim.cancel(moving.get());
            if (by == Tag) anim.cancel("move");
        }
        EXPECT_EQ(cancelled, 1);
        EXPECT_TRUE(handle.isDone());
        h.advance(1000);
        // A cancelled animation leaves x where frame 6 put it, 100 of 600: it neither jumps to the
        // target nor returns to the start.
        EXPECT_NEAR(moving->x, 100.f, 1e-3);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(bystanderDone, 1);
        EXPECT_EQ(bystander->x, 600.f);
    }
}

TEST(Animations, PauseAndResumeByTagShiftTheRestOfTheAnimation) {
    Harness h;
    auto& anim = h.rt().animations();
    auto paused = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    auto running = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    int64_t pausedDoneAt = -1;
    anim.animate(paused, Tween{.x = 600.f, .time = 600, .tag = "a", .onComplete = [&] {
                                   pausedDoneAt = h.rt().frame();
                               }});
    anim.animate(running, Tween{.x = 600.f, .time = 600, .tag = "b"});
    h.frames(6);
    // Only tag "a" stops. After 12 more frames its object is still at 100, while "b" has reached
    // 300 of 600 at frame 18.
    anim.pause("a");
    h.frames(12);
    EXPECT_NEAR(paused->x, 100.f, 1e-3);
    EXPECT_NEAR(running->x, 300.f, 1e-3);
    anim.resume("a");
    h.frames(29);  // frame 47: 500 ms of running less one frame
    EXPECT_EQ(pausedDoneAt, -1);
    // 600 ms are 36 frames; with the 12 paused ones the end comes at frame 48.
    h.frames(1);
    EXPECT_EQ(pausedDoneAt, 48);
    EXPECT_EQ(paused->x, 600.f);
}

TEST(Animations, OneStartedByACompletionBeginsInTheNextFrame) {
    Harness h;
    auto& anim = h.rt().animations();
    auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    anim.animate(r, Tween{.x = 100.f, .time = 100, .onComplete = [&] {
                              // Adds an animation while the list of animations is being walked. It
                              // starts from the 100 that the ending one has just set.
                              anim.animate(r, Tween{.x = 200.f, .time = 100});
                          }});
    h.frames(6);
    EXPECT_EQ(r->x, 100.f);
    // The finished animation is gone already, so the one counted is its successor, which has not
    // moved yet.
    EXPECT_EQ(anim.count(), 1u);
    // One frame of the second animation is a sixth of its 100 ms, so x goes from 100 to about
    // 116.7; six frames bring it to 200 at frame 12.
    h.frames(1);
    EXPECT_NEAR(r->x, 100.f + 100.f / 6, 1e-3);
    h.frames(5);
    EXPECT_EQ(r->x, 200.f);
}

TEST(Animations, OneStartedByATimerMovesFromTheNextFrame) {
    // Timers fire before animations advance within a frame; the new animation must still wait a frame.
    Harness h;
    auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    h.rt().timers().after(
        50, [&](TimerEvent&) { h.rt().animations().animate(r, Tween{.x = 100.f, .time = 100}); });
    // The timer fires on frame 3 and x must not have moved by the end of it; the first sixth shows
    // on frame 4 and the target is reached on frame 9.
    h.frames(3);
    EXPECT_EQ(r->x, 0.f);
    h.frames(1);
    EXPECT_NEAR(r->x, 100.f / 6, 1e-3);
    h.frames(5);
    EXPECT_EQ(r->x, 100.f);
}

// ---- Changing what is being walked

TEST(WhatIsWalked, TimerCancelsItselfOrAnotherDueInTheSameFrame) {
    Harness h;
    auto& timers = h.rt().timers();
    Log log;
    // Declared before the timer that cancels it, whose callback holds a reference to this handle
    // and reads it only when it fires, after the assignment further down.
    TimerHandle victim;
    TimerHandle self = timers.every(
        50,
        [&](TimerEvent& e) {
            log.push_back("self");
            // The second firing is at 100 ms, so the repeating timer ends itself in the same frame
            // in which the other two are due.
            if (e.count == 2) e.source->cancel();
        },
        0);
    timers.after(100, [&](TimerEvent&) {
        log.push_back("killer");
        // The victim is already due in this frame but comes later in the walk, so a cancel must be
        // honoured between two callbacks of one frame and not just from the next frame on.
        victim.cancel();
    });
    victim = timers.after(100, [&](TimerEvent&) { log.push_back("victim"); });
    h.advance(500);
    EXPECT_EQ(log, (Log{"self", "self", "killer"}));
    EXPECT_TRUE(self.isCancelled());
    EXPECT_TRUE(victim.isCancelled());
    EXPECT_EQ(timers.count(), 0u);
}

TEST(WhatIsWalked, ARemovedObjectsAnimationsAndTimersEndQuietly) {
    // The object goes at 150 ms (frame 9) in each of the ways the game removes things.
    enum Remover { BetweenFrames, TimerDueTheSameFrame, ItsOwnCompletion };
    for (Remover how : {BetweenFrames, TimerDueTheSameFrame, ItsOwnCompletion}) {
        SCOPED_TRACE(how);
        Harness h;
        auto& anim = h.rt().animations();
        auto& timers = h.rt().timers();
        auto obj = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        std::weak_ptr<Rect> weak = obj;
        // `remove` captures by reference and `obj` is emptied before it runs, so it needs this
        // pointer to reach the object while the tree still owns it.
        Rect* raw = obj.get();
        bool removed = false, touchedAfterRemoval = false;
        auto remove = [&] {
            raw->remove();
            removed = true;
        };
        // Callbacks are allowed until the object goes; only one that comes after the removal
        // counts as a failure.
        auto touch = [&] {
            if (removed) touchedAfterRemoval = true;
        };
        // 150 ms is frame 9. Timers fire before animations in a frame, so the animations then walk
        // with their object already removed.
        if (how == TimerDueTheSameFrame) timers.after(150, [&](TimerEvent&) { remove(); });
        // Here the removal comes from inside the walk over the animations, while the longer one on
        // the same object is still in the list.
        if (how == ItsOwnCompletion)
            anim.animate(obj, Tween{.alpha = 0.5f, .time = 150, .onComplete = remove});
        AnimationHandle longer = anim.animate(obj, Tween{.x = 500.f,
                                                         .time = 1000,
                                                         .tag = "long",
                                                         .onStart = touch,
                                                         .onComplete = touch,
                                                         .onCancel = touch});
        // The last argument makes the object the timer's owner. No handle is kept and the timer
        // repeats without end, so only the owner's removal can stop it.
        timers.every(
            50, [&](TimerEvent&) { touch(); }, 0, obj);
        obj.reset();  // from here on only the tree owns it

        // Eight frames stop just before 150 ms; the other two ways need frame 9 to run for their
        // callback to remove the object.
        h.frames(8);
        if (how == BetweenFrames)
            remove();
        else
            h.frames(1);
        ASSERT_TRUE(removed);
        // Cancelling what already ended calls nobody.
        anim.cancel("long");
        // Cancels by handle as well as by tag, since either could still reach the ended animation
        // and call its onCancel.
        longer.cancel();
        h.advance(2000);
        EXPECT_FALSE(touchedAfterRemoval);
        EXPECT_EQ(anim.count(), 0u);
        EXPECT_EQ(timers.count(), 0u);
        // With the tree's ownership gone, an animation, a timer or a handle that still kept the
        // object alive would show here.
        EXPECT_TRUE(weak.expired());
    }
}

TEST(WhatIsWalked, AnOnStartThatCancelsItsOwnAnimation) {
    Harness h;
    auto& anim = h.rt().animations();
    auto r = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    Log log;
    // The cancel is made from inside a callback that the animation itself owns. The captured
    // 64-character string is there to be read after the cancel: if cancelling destroyed the
    // running callback, that read would touch freed memory.
    anim.animate(r, Tween{.x = 100.f,
                          .time = 100,
                          .onStart =
                              [&anim, &log, raw = r.get(), word = std::string(64, 's')] {
                                  anim.cancel(raw);
                                  log.push_back(word.substr(0, 1));  // the callback is still running
                              },
                          .onComplete = [&] { log.push_back("complete"); },
                          .onCancel = [&] { log.push_back("cancel"); }});
    h.advance(200);
    // onCancel runs inside the cancel call, so "cancel" is logged before "s". The object does not
    // move, and the completion is not called.
    EXPECT_EQ(log, (Log{"cancel", "s"}));
    EXPECT_EQ(r->x, 0.f);
}

// The object's listeners stop at the first that consumes; the runtime's go to all. Both tolerate the same
// changes during a walk.
struct ListenerList {
    const char* name;
    // Returns the id that `remove` takes. The parameters are the same for both lists so that one
    // test body can drive them; each entry ignores the one it does not use.
    std::function<ListenerId(Harness&, DisplayObject&, Listener)> add;
    std::function<void(Harness&, DisplayObject&, ListenerId)> remove;
    std::function<void(Harness&, DisplayObject&)> send;
};

TEST(WhatIsWalked, ListenersRemovedOrAddedDuringDispatch) {
    const ListenerList lists[] = {
        {"object",
         [](Harness&, DisplayObject& o, Listener fn) { return o.addEventListener("ping", std::move(fn)); },
         [](Harness&, DisplayObject& o, ListenerId id) { o.removeEventListener(id); },
         [](Harness&, DisplayObject& o) {
             CustomEvent e("ping");
             o.dispatchEvent(e);
         }},
        {"runtime",
         [](Harness& h, DisplayObject&, Listener fn) {
             return h.rt().addEventListener("ping", std::move(fn));
         },
         [](Harness& h, DisplayObject&, ListenerId id) { h.rt().removeEventListener(id); },
         [](Harness& h, DisplayObject&) {
             CustomEvent e("ping");
             h.rt().dispatchEvent(e);
         }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        Harness h;
        auto obj = make<Rect>(&h.rt().stage(), 10.f, 10.f);
        Log log;
        // Both ids are filled in by the registrations below; the listeners hold references to
        // them, so they see the final values when they run.
        ListenerId first = 0, third = 0;
        first = list.add(h, *obj, [&](Event&) {
            log.push_back("1");
            list.remove(h, *obj, first);
            // A listener added during a dispatch waits for the next one: "4" is missing from the
            // first send and present in the second.
            list.add(h, *obj, [&](Event&) {
                log.push_back("4");
                return false;
            });
            return false;
        });
        // Removes a listener that the current walk has not reached yet, which must then be
        // skipped. On the second send it removes the same id again, and that must do nothing. It
        // returns false, as they all do, because the object's walk would stop at one that
        // consumes.
        list.add(h, *obj, [&](Event&) {
            log.push_back("2");
            list.remove(h, *obj, third);
            return false;
        });
        third = list.add(h, *obj, [&](Event&) {
            log.push_back("3");
            return false;
        });
        list.send(h, *obj);
        log.push_back("|");
        list.send(h, *obj);
        EXPECT_EQ(log, (Log{"1", "2", "|", "2", "4"}));
    }
}

TEST(WhatIsWalked, FrameListenerThatRemovesItself) {
    Harness h;
    int calls = 0, others = 0;
    ListenerId id = 0;
    id = h.rt().addEventListener("frame", [&](Event&) {
        ++calls;
        h.rt().removeEventListener(id);
        // Returning true would end an object's dispatch, but the runtime's goes on, so the second
        // listener still hears all three frames.
        return true;
    });
    h.rt().addEventListener("frame", [&](Event&) {
        ++others;
        return false;
    });
    h.frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(others, 3);
}

}  // namespace

TEST(WhatIsWalked, OwnedListenersAndGuardedCallbacksGoQuietWithTheirOwner) {
    Harness h;
    auto owner = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    int heard = 0, called = 0;
    // The owner passed last ties the listener to the object, so no id has to be kept to remove it.
    h.rt().addEventListener(
        "frame", [&](Event&) { return ++heard, false; }, owner);
    // The wrapped function can be called at any time; once the owner is removed the call does
    // nothing.
    auto callback = guarded(owner, [&] { ++called; });
    h.frames(2);
    callback();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(called, 1);
    // The local pointer still holds the object, so it is the removal from the tree that silences
    // both, not the object's destruction.
    owner->remove();
    h.frames(2);
    callback();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(called, 1);
}

namespace {

// The run's state objects: one of a type per runtime, gone from the lookup before it is destroyed, and an
// older one that leaves takes nothing of the newer one's with it.
TEST(RunState, OneOfATypePerRuntimeFoundWhileItLives) {
    struct Made {
        int value = 0;
    };
    struct Entered {};
    // Static because a local struct's destructor cannot use the test's ordinary local variables.
    // It starts as true, so the final check passes only if the destructor ran and found nothing.
    static bool foundWhileGoing = true;
    struct Going {
        ~Going() { foundWhileGoing = Runtime::current().find<Going>() != nullptr; }
    };
    {
        Harness h;
        Runtime& rt = h.rt();
        // find only looks and gives null when there is none; state creates the object on first use
        // and returns the same one afterwards.
        EXPECT_EQ(rt.find<Made>(), nullptr);
        rt.state<Made>().value = 7;
        EXPECT_EQ(rt.state<Made>().value, 7);
        EXPECT_EQ(rt.find<Made>(), &rt.state<Made>());
        // Created only to be destroyed with the runtime at the end of the block, where its
        // destructor looks itself up.
        rt.state<Going>();
        // These two belong to the test, not to the runtime; enter and leave only put them into the
        // lookup and take them out.
        Entered older, newer;
        rt.enter(older);
        rt.enter(newer);
        // The newer one has taken the type's place by now, so the older one's leaving must not
        // clear it.
        rt.leave(older);
        EXPECT_EQ(rt.find<Entered>(), &newer);
        rt.leave(newer);
        EXPECT_EQ(rt.find<Entered>(), nullptr);
    }
    EXPECT_FALSE(foundWhileGoing);
    // A new runtime begins without the state objects of the one before it.
    Harness next;
    EXPECT_EQ(next.rt().find<Made>(), nullptr);
}

}  // namespace
