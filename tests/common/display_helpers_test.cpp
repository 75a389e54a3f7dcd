// The timer, animation, object and listener helpers, on the real engine in virtual time.
#include "common/display_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using display_helpers::TimerCollection;
using platform::TimerHandle;

class DisplayHelpersTest : public ::testing::Test {
  protected:
    testing_support::Harness h;
    int fired = 0;

    // Every run adds to the same counter, whichever timer it came from, so the tests below check
    // totals over all their timers.
    TimerHandle after(double ms, int iterations = 1) {
        return h.rt().timers().every(
            ms, [this](platform::TimerEvent&) { ++fired; }, iterations);
    }
};

TEST_F(DisplayHelpersTest, CancelTimerCancelsAndClearsTheField) {
    TimerHandle t = after(100);
    // The helper returns an empty handle for the caller to store back. Without the assignment the
    // field would keep the cancelled one.
    t = display_helpers::cancelTimer(t);
    EXPECT_FALSE(t);
    h.advance(500);
    EXPECT_EQ(fired, 0);
    // Empty handles are accepted, so callers need not check whether a timer or animation was ever
    // started.
    EXPECT_FALSE(display_helpers::cancelTimer(TimerHandle{}));
    EXPECT_FALSE(display_helpers::cancelAnimation(platform::AnimationHandle{}));
}

// Half of the 100 ms passes before the pause, and the paused second does not count. After
// resuming, 34 ms makes 84 in all, too early; another 34 makes 118, and the timer has fired.
TEST_F(DisplayHelpersTest, PauseAndResumeKeepTheRemainingDelay) {
    TimerHandle t = after(100);
    h.advance(50);
    display_helpers::pauseTimer(t);
    h.advance(1000);
    EXPECT_EQ(fired, 0);
    display_helpers::resumeTimer(t);
    h.advance(34);
    EXPECT_EQ(fired, 0);
    h.advance(34);
    EXPECT_EQ(fired, 1);
    display_helpers::pauseTimer(TimerHandle{});
    display_helpers::resumeTimer(TimerHandle{});
}

TEST_F(DisplayHelpersTest, TimersThatRanOutAreNeitherPausedNorResumed) {
    TimerHandle once = after(10), repeating = after(10, 3);
    h.advance(200);
    // One run of the single timer and three of the repeating one. Both have run out by now.
    ASSERT_EQ(fired, 4);
    for (TimerHandle* t : {&once, &repeating}) {
        // Pausing a timer that has run out must not mark it paused, and resuming must not start it
        // again; the total stays at four.
        display_helpers::pauseTimer(*t);
        EXPECT_FALSE(t->isPaused());
        display_helpers::resumeTimer(*t);
        EXPECT_TRUE(t->isExpired());
    }
    h.advance(200);
    EXPECT_EQ(fired, 4);
}

TEST_F(DisplayHelpersTest, CollectionKeepsHandlesUnderIndicesAndNames) {
    TimerCollection c;
    // Listed timers are numbered from 1. An empty handle is not stored and gives 0, which is
    // therefore never a valid index.
    EXPECT_EQ(c.add(after(10)), 1u);
    EXPECT_EQ(c.add(after(10)), 2u);
    EXPECT_EQ(c.add(TimerHandle{}), 0u);
    TimerHandle first = after(10), second = after(10);
    c.set("moveLevel", first);
    // Setting a name again replaces its handle, so the two listed timers and the one name make a
    // size of three.
    c.set("moveLevel", second);
    EXPECT_TRUE(c.get("moveLevel") == second);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_FALSE(c.get("hidePopup"));

    // Storing back what cancelTimer returns empties the name.
    c.set("moveLevel", display_helpers::cancelTimer(c.get("moveLevel")));
    // An emptied name no longer counts, so the size falls from three to two.
    EXPECT_FALSE(c.get("moveLevel"));
    EXPECT_EQ(c.size(), 2u);
}

TEST_F(DisplayHelpersTest, CollectionHelpersReachListedAndNamedTimers) {
    TimerCollection c;
    // Two timers are listed and two named, one of each kind with an iteration count of 0, so a
    // helper that reached only one kind would miss the total of four.
    c.add(after(100));
    c.add(after(100, 0));
    c.set("gotoSetupKey", after(100));
    c.set("showAlertConfig", after(100, 0));

    display_helpers::pauseTimers(c);
    h.advance(1000);
    EXPECT_EQ(fired, 0);
    display_helpers::resumeTimers(c);
    // Just past one period, so each of the four timers has fired exactly once.
    h.advance(101);
    EXPECT_EQ(fired, 4);

    // Returns a new, empty collection and does not empty the old one. The caller has to store the
    // result, or it keeps four dead handles.
    TimerCollection fresh = display_helpers::cancelTimers(c);
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(c.size(), 4u);  // the old collection still holds its (cancelled) handles
    c.each([](TimerHandle t) { EXPECT_FALSE(t.isActive()); });
    h.advance(1000);
    EXPECT_EQ(fired, 4);
}

TEST_F(DisplayHelpersTest, MissingCollectionIsIgnored) {
    // The pointer form tells a missing collection from an emptied one: null gives no value, while
    // an existing collection gives an empty one.
    EXPECT_FALSE(display_helpers::cancelTimers(nullptr).has_value());
    display_helpers::pauseTimers(nullptr);
    display_helpers::resumeTimers(nullptr);

    TimerCollection c;
    c.add(after(10));
    auto fresh = display_helpers::cancelTimers(&c);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(fresh->empty());
    h.advance(100);
    EXPECT_EQ(fired, 0);
}

TEST_F(DisplayHelpersTest, CancelAnimationStopsItWhereItIs) {
    auto rect = platform::make<platform::Rect>(&h.rt().stage(), 10.f, 10.f);
    bool cancelled = false, completed = false;
    platform::Tween tw;
    tw.x = 100;
    tw.time = 100;
    tw.onCancel = [&] { cancelled = true; };
    tw.onComplete = [&] { completed = true; };
    platform::AnimationHandle a = h.rt().animations().animate(rect, tw);
    // Half the tween's time, so the rectangle has left 0 and not yet reached 100. Cancelling must
    // neither jump to the end nor go back to the start.
    h.advance(50);
    float halfway = rect->x;
    ASSERT_GT(halfway, 0.f);
    a = display_helpers::cancelAnimation(a);
    EXPECT_FALSE(a);
    h.advance(200);
    EXPECT_EQ(rect->x, halfway);
    // A cancelled animation reports onCancel and never onComplete, so follow-up work placed in
    // onComplete does not run.
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(completed);
}

TEST_F(DisplayHelpersTest, RemoveObjectTakesTheSubtreeOutOnce) {
    auto group = platform::make<platform::Group>(&h.rt().stage());
    auto child = platform::make<platform::Rect>(group.get(), 10.f, 10.f);
    // A second reference to the same group. Storing the result clears only this one, while group
    // keeps the object alive so that its state can be checked after removal.
    std::shared_ptr<platform::Group> field = group;

    field = display_helpers::removeObject(field);
    EXPECT_EQ(field, nullptr);
    EXPECT_TRUE(group->isRemoved());
    EXPECT_TRUE(child->isRemoved());
    EXPECT_EQ(h.rt().stage().indexOf(group.get()), -1);

    // A reference that outlived its object comes back unchanged, and so does nothing.
    EXPECT_EQ(display_helpers::removeObject(child), child);
    EXPECT_EQ(display_helpers::removeObject(std::shared_ptr<platform::Rect>{}), nullptr);
}

TEST_F(DisplayHelpersTest, ClaimedListenerStaysUntilReleased) {
    auto pad = platform::make<platform::Rect>(&h.rt().stage(), 100.f, 100.f);
    pad->x = 200;
    pad->y = 200;
    std::vector<std::string> calls;
    auto record = [&](std::string who) {
        // The listener holds pad as a raw pointer, so it does not become another owner of the
        // object it is attached to.
        return [&calls, who, obj = pad.get()](platform::Event& e) {
            EXPECT_EQ(e.target, obj);
            calls.push_back(who + ":" + e.name);
            return true;
        };
    };
    for (const char* event : {"touch", "tap"}) {
        calls.clear();
        display_helpers::claimListener(event, pad, record("first"));
        // The first claim holds until it is released, and this second one is ignored rather than
        // added or put in its place.
        display_helpers::claimListener(event, pad, record("second"));
        h.tap(200, 200);
        // Without this check the loop below would pass on an empty list, proving nothing.
        ASSERT_FALSE(calls.empty()) << event;
        for (const auto& c : calls) EXPECT_EQ(c, std::string("first:") + event);

        display_helpers::releaseListener(event, pad);
        calls.clear();
        h.tap(200, 200);
        EXPECT_TRUE(calls.empty()) << event;

        // Releasing leaves the object open to a new claim, so the third listener does receive the
        // tap.
        display_helpers::claimListener(event, pad, record("third"));
        h.tap(200, 200);
        ASSERT_FALSE(calls.empty()) << event;
        EXPECT_EQ(calls.front(), std::string("third:") + event);
        display_helpers::releaseListener(event, pad);
    }

    // Missing or removed targets are ignored.
    display_helpers::claimListener("touch", nullptr, record("none"));
    display_helpers::releaseListener("touch", nullptr);
    pad->remove();
    display_helpers::claimListener("touch", pad, record("late"));
    // The late claim on the removed object must leave no listener behind.
    EXPECT_FALSE(pad->hasTableListener("touch"));
}

TEST_F(DisplayHelpersTest, AspectCorrectionCorrectsTheMoreStretchedAxis) {
    struct Case {
        float cx, cy, rx, ry, d;
    };
    // Each axis is divided by the larger of the two, and d is the gap between the results. For 0.5
    // and 0.45 this gives rx = 1, ry = 0.45 / 0.5 = 0.9 and d = 0.1. Swapping the axes swaps rx
    // and ry, but d stays positive.
    for (const Case& c : {Case{0.5f, 0.45f, 1, 0.9f, 0.1f}, Case{0.45f, 0.5f, 0.9f, 1, 0.1f},
                          Case{0.75f, 0.75f, 1, 1, 0}, Case{2, 1, 1, 0.5f, 0.5f}}) {
        h.rt().setUnitsPerPixel(c.cx, c.cy);
        display_helpers::AspectCorrection s = display_helpers::aspectCorrection();
        EXPECT_FLOAT_EQ(s.rx, c.rx) << c.cx << " " << c.cy;
        EXPECT_FLOAT_EQ(s.ry, c.ry) << c.cx << " " << c.cy;
        // Compared with a fixed tolerance, because subtracting two close floats leaves an error
        // that is large relative to the small result.
        EXPECT_NEAR(s.d, c.d, 1e-6) << c.cx << " " << c.cy;
    }
}

}  // namespace
