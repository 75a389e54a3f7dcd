// Touch hit-testing, per-touch focus, taps and raw keys, through the real input queue.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace platform;
using testing_support::Harness;

namespace {

using Log = std::vector<std::string>;

// A 100 x 100 box centred on (x, y) that logs "name:phase" for touches and "name:tap" for taps.
std::shared_ptr<Rect> probe(Group& parent, const std::string& name, float x, float y, Log& log,
                            bool consumes = true) {
    // The parent group owns the box, so a caller may drop the returned pointer and the box still
    // takes touches.
    auto r = make<Rect>(&parent, 100.f, 100.f);
    r->x = x;
    r->y = y;
    // The listener copies name and consumes but holds log by reference, so the log must outlive
    // every event sent to the box. The returned value decides whether objects behind the box get
    // the touch too.
    r->addEventListener("touch", typed<TouchEvent>([&log, name, consumes](TouchEvent& e) {
                            log.push_back(name + ":" + e.phase);
                            return consumes;
                        }));
    r->addEventListener("tap", typed<TapEvent>([&log, name](TapEvent&) {
                            log.push_back(name + ":tap");
                            return true;
                        }));
    return r;
}

TEST(Touch, FocusKeepsTheRestOfTheTouchWhereverTheFingerGoes) {
    for (bool takeFocus : {true, false}) {
        SCOPED_TRACE(takeFocus);
        Harness h;
        Log log;
        auto other = probe(h.rt().stage(), "other", 500, 500, log);
        auto button = make<Rect>(&h.rt().stage(), 100.f, 100.f);
        button->x = button->y = 100;
        button->addEventListener("touch", typed<TouchEvent>([&, takeFocus](TouchEvent& e) {
                                     log.push_back("button:" + e.phase);
                                     // Focus is set from inside the began handler and is keyed by
                                     // the touch's id. The object is passed as a shared pointer,
                                     // obtained from the raw target of the event.
                                     if (e.phase == "began" && takeFocus)
                                         h.rt().input().setFocus(e.target->shared_from_this(), e.id);
                                     return true;
                                 }));
        // Four steps give moves at (200, 200), (300, 300), (400, 400) and (500, 500), then an end
        // at the last point. The button covers 50 to 150 on both axes, so the five events after
        // the began all lie outside it and reach it through focus alone.
        h.drag(100, 100, 500, 500, 4);
        if (takeFocus) {
            EXPECT_EQ(log, (Log{"button:began", "button:moved", "button:moved", "button:moved",
                                "button:moved", "button:ended"}));
        } else {
            // Hit-tested at each step: only (500, 500) is over anything.
            EXPECT_EQ(log, (Log{"button:began", "other:moved", "other:ended"}));
        }
        // The end of the touch must clear both records for id 0, or the next touch with that id
        // would still go to the button.
        EXPECT_FALSE(h.rt().input().isTouching(0));
        EXPECT_EQ(h.rt().input().focus(0), nullptr);
        log.clear();
        h.tap(500, 500);  // the focus ended with the touch
        EXPECT_EQ(log, (Log{"other:began", "other:ended", "other:tap"}));
    }
}

// Two touches overlap in time: touch 1 is focused on the button, while touch 2 has no focus and is
// hit-tested as usual. Focus set for one id must not divert the other.
TEST(Touch, FocusBelongsToOneTouch) {
    Harness h;
    Log log;
    auto other = probe(h.rt().stage(), "other", 500, 500, log);
    auto button = make<Rect>(&h.rt().stage(), 100.f, 100.f);
    button->x = button->y = 100;
    button->addEventListener("touch", typed<TouchEvent>([&](TouchEvent& e) {
                                 log.push_back("button:" + e.phase + ":" + std::to_string(e.id));
                                 if (e.phase == "began")
                                     h.rt().input().setFocus(e.target->shared_from_this(), e.id);
                                 return true;
                             }));
    h.touch("began", 100, 100, 1);
    h.touch("began", 500, 500, 2);
    // Touch 1 is now over "other", which covers 450 to 550, yet the button gets the move because
    // it has the focus for id 1.
    h.touch("moved", 510, 500, 1);
    h.touch("ended", 500, 500, 2);
    h.touch("ended", 520, 500, 1);
    EXPECT_EQ(log, (Log{"button:began:1", "other:began", "button:moved:1", "other:ended", "other:tap",
                        "button:ended:1"}));
}

TEST(Touch, HitsGoFrontToBackAndStopAtTheFirstThatConsumes) {
    // Four overlapping boxes added back to front, so "a" is in front.
    const char* names[] = {"d", "c", "b", "a"};
    // The value -1 makes no box consume, so all four hear the touch. With 1, which is "c", the log
    // must read a, b, c and stop before "d".
    for (int consumer = -1; consumer < 4; ++consumer) {
        SCOPED_TRACE(consumer);
        Harness h;
        Log log;
        probe(h.rt().stage(), "apart", 900, 600, log);
        for (int i = 0; i < 4; ++i) probe(h.rt().stage(), names[i], 200 + i * 10.f, 200, log, i == consumer);
        // The boxes are centred at x = 200, 210, 220 and 230 and reach 50 to each side, so x = 230
        // is inside all four. "apart" starts at x = 850 and must stay silent.
        h.touch("began", 230, 200);
        Log expected;
        for (int i = 3; i >= 0; --i) {
            expected.push_back(std::string(names[i]) + ":began");
            if (i == consumer) break;
        }
        EXPECT_EQ(log, expected);
    }
}

// An invisible group shuts out its children whatever their own flag says, while a transparent
// group can still be overridden by a hit-testable child. The two group cases with the flag set
// differ only in this.
TEST(Touch, HiddenObjectsAreSkippedUnlessHitTestable) {
    const struct {
        const char* what;
        bool groupVisible;
        float groupAlpha;
        bool visible;
        float alpha;
        // Copied to takesHiddenTouches on the box itself, not on its group.
        bool hitTestable;
        bool reached;
    } cases[] = {
        {"plain", true, 1, true, 1, false, true},
        {"invisible", true, 1, false, 1, false, false},
        {"invisible, hit-testable", true, 1, false, 1, true, true},
        {"transparent", true, 1, true, 0, false, false},
        {"transparent, hit-testable", true, 1, true, 0, true, true},
        {"in an invisible group", false, 1, true, 1, false, false},
        {"hit-testable in an invisible group", false, 1, true, 1, true, false},
        {"in a transparent group", true, 0, true, 1, false, false},
        {"hit-testable in a transparent group", true, 0, true, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        Log log;
        auto group = make<Group>(&h.rt().stage());
        group->isVisible = c.groupVisible;
        group->alpha = c.groupAlpha;
        auto r = probe(*group, "r", 200, 200, log);
        r->isVisible = c.visible;
        r->alpha = c.alpha;
        r->takesHiddenTouches = c.hitTestable;
        h.tap(200, 200);
        EXPECT_EQ(log, (c.reached ? Log{"r:began", "r:ended", "r:tap"} : Log{}));
    }
}

// The clipping box spans x = 590 to 690. The point at 680 is inside it; the one at 720 is not and
// must fall through to "behind".
TEST(Touch, ClippingContainerRefusesHitsOutsideItsBox) {
    Harness h;
    Log log;
    probe(h.rt().stage(), "behind", 720, 360, log);
    auto clip = make<Container>(&h.rt().stage(), 100.f, 100.f);
    clip->x = 640;
    clip->y = 360;
    auto inside = probe(*clip, "inside", 0, 0, log);
    // Enlarged so that the child lies under both test points. Without this, the second touch would
    // miss the child anyway and prove nothing about clipping.
    inside->rectWidth = inside->rectHeight = 400;
    h.touch("began", 680, 360);
    h.touch("ended", 680, 360);
    h.touch("began", 720, 360);  // on the child, outside the box
    h.touch("ended", 720, 360);
    EXPECT_EQ(log, (Log{"inside:began", "inside:ended", "inside:tap", "behind:began", "behind:ended",
                        "behind:tap"}));
}

TEST(Touch, HandlerThatRemovesItsObjectPassesTheTouchOnSafely) {
    Harness h;
    Log log;
    probe(h.rt().stage(), "behind", 200, 200, log);
    auto front = make<Rect>(&h.rt().stage(), 100.f, 100.f);
    front->x = front->y = 200;
    front->addEventListener("touch", typed<TouchEvent>([&log](TouchEvent& e) {
                                log.push_back("front:" + e.phase);
                                e.target->remove();  // and with it the object's other listeners
                                return false;
                            }));
    // Must never run: the first listener removes the object, and the dispatch in progress has to
    // notice that before it goes on to this one.
    front->addEventListener("touch", [&log](Event&) {
        log.push_back("front's second listener");
        return false;
    });
    // A weak pointer lets the test see the object destroyed without keeping it alive itself.
    std::weak_ptr<Rect> weak = front;
    front.reset();  // only the tree owns it now
    // The front box hears the began and returns false, so the same began goes on to "behind",
    // which then also gets the end and the tap.
    h.tap(200, 200);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log, (Log{"front:began", "behind:began", "behind:ended", "behind:tap"}));
}

TEST(Touch, TheRestOfATouchWhoseFocusedObjectWasRemovedReachesNobody) {
    Harness h;
    Log log;
    auto below = probe(h.rt().stage(), "below", 100, 100, log);
    auto button = probe(h.rt().stage(), "button", 100, 100, log, /*consumes=*/false);
    // Neither listener consumes the touch, yet "below" must not hear the began: taking the focus
    // is enough to stop it from travelling further back.
    button->addEventListener("touch", typed<TouchEvent>([&](TouchEvent& e) {
                                 if (e.phase == "began")
                                     h.rt().input().setFocus(e.target->shared_from_this(), e.id);
                                 return false;
                             }));
    h.touch("began", 100, 100);
    // Removed between events, with the touch still down. The later events must not be hit-tested
    // afresh, though "below" lies under the finger.
    button->remove();
    h.touch("moved", 102, 100);
    h.touch("ended", 102, 100);
    EXPECT_EQ(log, (Log{"button:began"}));  // no moves, ends or tap for the object that never saw it begin
}

TEST(Touch, ACircleTakesTouchesOnItsDiscOnly) {
    Harness h;
    Log log;
    auto c = make<Circle>(&h.rt().stage(), 50.f);
    c->x = c->y = 200;
    c->addEventListener("tap", typed<TapEvent>([&](TapEvent&) {
                            log.push_back("tap");
                            return true;
                        }));
    // The point is 40 off the centre on both axes, about 56.6 away, which exceeds the radius of
    // 50. The next tap is 30 away and counts.
    h.tap(160, 160);  // inside the square box, outside the disc
    h.tap(230, 200);
    EXPECT_EQ(log, (Log{"tap"}));
}

// The distance is measured in a straight line: 12 along one axis is still a tap, but (9, 9) is
// about 12.7 away and is not. The points all lie inside the box, so a refused tap is due to
// distance, not to a missed hit.
TEST(Touch, ATapIsATouchThatEndsNearWhereItBegan) {
    const struct {
        float dx, dy;
        bool tap;
    } cases[] = {{0, 0, true}, {12, 0, true}, {0, -12, true}, {9, 9, false}, {40, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Harness h;
        Log log;
        probe(h.rt().stage(), "r", 200, 200, log);
        h.touch("began", 200, 200);
        h.touch("moved", 200 + c.dx, 200 + c.dy);
        h.touch("ended", 200 + c.dx, 200 + c.dy);
        EXPECT_EQ(log.back() == "r:tap", c.tap);
    }
    Harness h;
    Log log;
    probe(h.rt().stage(), "r", 200, 200, log);
    // Begins and ends inside the box, 80 apart, so both ends hit the same object and still make no
    // tap.
    h.drag(160, 200, 240, 200);
    EXPECT_EQ(std::count(log.begin(), log.end(), "r:tap"), 0);
}

TEST(Touch, QuickTapsInOnePlaceCount) {
    Harness h;
    std::vector<int> counts;
    auto r = make<Rect>(&h.rt().stage(), 100.f, 100.f);
    r->x = r->y = 200;
    r->addEventListener("tap", typed<TapEvent>([&](TapEvent& e) {
                            counts.push_back(e.tapCount);
                            return true;
                        }));
    h.tap(200, 200);
    // Slightly off the first tap and soon after it, so it counts as the second of a series. The
    // long gap that follows starts the count again at 1.
    h.tap(202, 201);
    h.advance(1000);
    h.tap(200, 200);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST(Keys, EveryRuntimeKeyListenerGetsEachQueuedKeyInOrder) {
    Harness h;
    Log log;
    for (int n = 1; n <= 3; ++n)
        h.rt().addEventListener("key", typed<KeyEvent>([&log, n](KeyEvent& e) {
                                    log.push_back(std::to_string(n) + ":" + e.keyName + ":" + e.phase + ":" +
                                                  std::to_string(e.nativeKeyCode) +
                                                  (e.isShiftDown ? ":shift" : ""));
                                    return true;  // consumed, yet the others still hear it
                                }));
    // Only this event passes the shift flag. The "up" below leaves it out and must be reported
    // without shift.
    h.rt().input().queueKey("left", "down", 80, true);
    h.rt().input().queueKey("left", "up", 80);
    EXPECT_TRUE(log.empty());  // queued until the next frame
    // One frame delivers both queued keys. All three listeners hear the "down", in the order they
    // were added, before any hears the "up".
    h.frames(1);
    EXPECT_EQ(log, (Log{"1:left:down:80:shift", "2:left:down:80:shift", "3:left:down:80:shift",
                        "1:left:up:80", "2:left:up:80", "3:left:up:80"}));
}

}  // namespace
