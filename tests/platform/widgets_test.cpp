// The stock widgets driven through the real input queue: the image button's looks and phases, the list view's
// rows, scrolling, flings, taps and removal while moving.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/button.h"
#include "platform/list_view.h"
#include "support/harness.h"

using namespace platform;
using testing_support::Harness;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

void writePicture(const std::filesystem::path& path, uint32_t rgb) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0xFF000000 | rgb);
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
}

// A 200 x 100 button centred on (400, 300) whose pictures are downloaded files in the documents directory, in
// front of a full-screen backdrop that counts the touches that get past the button.
class ImageButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (button) button->remove();
        writePicture(h.docs() / "pics/up.png", kRed);
        writePicture(h.docs() / "pics/down.png", kGreen);
        auto backdrop = make<Rect>(&h.rt().stage(), 1280.f, 720.f);
        backdrop->x = 640;
        backdrop->y = 360;
        backdrop->setFillColor(Color{0, 0, 0, 1});
        backdrop->addEventListener("touch", [this](Event&) { return ++touchesBehind, true; });
        ImageButtonOptions o;
        o.defaultFile = "pics/up.png";
        o.overFile = "pics/down.png";
        o.baseDir = BaseDir::Documents;
        o.width = 200;
        o.height = 100;
        o.onEvent = [this](TouchEvent& e, ImageButton& b) {
            phases.push_back(e.phase);
            EXPECT_EQ(&b, button.get());
        };
        button = make<ImageButton>(&h.rt().stage(), std::move(o));
        button->x = 400;
        button->y = 300;
    }
    uint32_t shown() { return h.pixel(400, 300) & 0xFFFFFF; }

    Harness h;
    std::shared_ptr<ImageButton> button;
    std::vector<std::string> phases;
    int touchesBehind = 0;
};

TEST_F(ImageButtonTest, PressedPictureFollowsTheFingerWhileHeld) {
    EXPECT_EQ(shown(), kRed);
    h.touch("began", 450, 320);
    EXPECT_EQ(shown(), kGreen);
    h.touch("moved", 900, 600);  // the button keeps the touch away from whatever lies under the finger
    EXPECT_EQ(shown(), kRed);
    h.touch("moved", 350, 280);
    EXPECT_EQ(shown(), kGreen);
    h.touch("ended", 350, 280);
    EXPECT_EQ(shown(), kRed);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
    EXPECT_EQ(touchesBehind, 0);

    button->setPressed(true);
    EXPECT_EQ(shown(), kGreen);
    button->setPressed(false);
    EXPECT_EQ(shown(), kRed);
}

TEST_F(ImageButtonTest, WhereTheFingerLiftsDecidesTheLastPhase) {
    struct Case {
        std::vector<std::pair<float, float>>
            path;  // after the press at the centre; the last point is the lift
        const char* last;
    };
    const Case cases[] = {
        {{{400, 300}}, "ended"},
        {{{700, 300}}, "cancelled"},
        {{{499, 349}}, "ended"},  // just inside the corner
        {{{700, 300}, {420, 310}}, "ended"},
        {{{420, 310}, {420, 351}}, "cancelled"},
    };
    for (const Case& c : cases) {
        phases.clear();
        h.touch("began", 400, 300);
        for (size_t i = 0; i + 1 < c.path.size(); ++i) h.touch("moved", c.path[i].first, c.path[i].second);
        h.touch("ended", c.path.back().first, c.path.back().second);
        EXPECT_EQ(phases.back(), c.last) << "lift at " << c.path.back().first << "," << c.path.back().second;
        EXPECT_EQ(phases.front(), "began");
        EXPECT_FALSE(button->showsPressed());
    }
    EXPECT_EQ(touchesBehind, 0);
}

TEST_F(ImageButtonTest, DisabledButtonSwallowsTouchesAndStaysUp) {
    button->setEnabled(false);
    h.touch("began", 400, 300);
    EXPECT_EQ(shown(), kRed);
    h.touch("ended", 400, 300);
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(touchesBehind, 0);

    // Disabled while held: the rest of that touch is dropped, and the button works again once enabled.
    button->setEnabled(true);
    h.touch("began", 400, 300);
    button->setEnabled(false);
    EXPECT_EQ(shown(), kRed);
    h.touch("ended", 400, 300);
    button->setEnabled(true);
    h.tap(400, 300);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "began", "ended"}));
}

TEST_F(ImageButtonTest, TouchTakenAwayFromAHeldButtonDoesNotLeaveItStuck) {
    h.touch("began", 400, 300, 1);
    h.rt().input().setFocus(nullptr, 1);  // say, a dialog that grabs the screen mid-touch
    h.touch("ended", 900, 600, 1);
    h.touch("began", 400, 300, 2);
    h.touch("ended", 400, 300, 2);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "began", "ended"}));
}

TEST_F(ImageButtonTest, ButtonRemovedByItsOwnCallbackIsLeftAlone) {
    for (const char* phase : {"began", "moved", "ended"}) {
        SetUp();
        std::string removeOn = phase;
        std::weak_ptr<ImageButton> watch = button;
        button->onEvent = [&, removeOn](TouchEvent& e, ImageButton& b) {
            phases.push_back(e.phase);
            if (e.phase == removeOn) {
                b.remove();
                button.reset();
            }
        };
        phases.clear();
        h.touch("began", 400, 300);
        h.touch("moved", 410, 300);
        h.touch("ended", 410, 300);
        h.tap(400, 300);  // nothing of the button is left to answer
        EXPECT_TRUE(watch.expired()) << phase;
        EXPECT_EQ(phases.back(), removeOn);
    }
}

// A 300 x 400 list of 50-high rows centred on (640, 360): its box spans x 490..790 and y 160..560, eight rows
// fill it, and the content can scroll down to -(100 * 50 - 400) = -4600.
class ListViewTest : public ::testing::Test {
  protected:
    void SetUp() override { build(100); }
    void build(int rows) {
        if (list) list->remove();
        ListViewOptions o;
        o.width = 300;
        o.height = 400;
        o.rowHeight = 50;
        o.rowCount = rows;
        o.onRowRender = [this](Group& row, int index) {
            ++renders;
            auto fill = make<Rect>(&row, 300.f, 50.f);
            fill->anchorX = fill->anchorY = 0;
            if (onRender) onRender(row, index);
        };
        o.onRowTouch = [this](int index, const std::string& phase) {
            rowTouches.emplace_back(index, phase);
            if (onRowTouch) onRowTouch(index, phase);
        };
        o.handsTouchOver = handsTouchOver;
        list = make<ListView>(&h.rt().stage(), std::move(o));
        list->x = 640;
        list->y = 360;
    }
    // A fast flick upwards: 200 units in five frames, lifted while still moving.
    void flickUp(float from = 500) { h.drag(640, from, 640, from - 200, 5); }
    float pos() const { return list->getContentPosition(); }

    Harness h;
    std::shared_ptr<ListView> list;
    int renders = 0;
    std::function<void(Group&, int)> onRender;
    std::function<void(int, const std::string&)> onRowTouch;
    std::function<bool(const TouchEvent&)> handsTouchOver;
    std::vector<std::pair<int, std::string>> rowTouches;
};

TEST_F(ListViewTest, DrawsOnlyRowsInViewAndDropsFarOnes) {
    EXPECT_EQ(list->renderedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(renders, 8);

    list->scrollToY(-1025);  // rows 20 (mostly hidden) to 28 in view
    auto rows = list->renderedRows();
    EXPECT_EQ(rows.front(), 20);
    EXPECT_EQ(rows.back(), 28);
    EXPECT_EQ(renders, 8 + 9);
    auto topLeft = [&](int row) { return list->renderedRow(row)->toScreen({0, 0}); };
    EXPECT_FLOAT_EQ(topLeft(21).y, 160 + 21 * 50 - 1025);
    EXPECT_FLOAT_EQ(topLeft(21).x, 490);

    // A small step back redraws only the row that comes into view; going back to the top draws the first
    // rows afresh, since they were dropped.
    list->scrollToY(-1000);
    EXPECT_EQ(renders, 8 + 9);  // row 20 was kept
    list->scrollToY(-950);
    EXPECT_EQ(renders, 8 + 9 + 1);
    EXPECT_FLOAT_EQ(topLeft(19).y, 160);  // rows kept out of view on one side do not shift the others
    list->scrollToY(0);
    EXPECT_EQ(renders, 8 + 9 + 1 + 8);

    list->setRowCount(3);
    EXPECT_EQ(list->renderedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pos(), 0);
}

TEST_F(ListViewTest, DragMovesContentByTheDragDistanceAndAHeldFingerDoesNotFling) {
    h.touch("began", 640, 500);
    for (float y : {480.f, 420.f, 380.f, 350.f}) h.touch("moved", 640, y);
    EXPECT_FLOAT_EQ(pos(), -150);
    h.touch("moved", 640, 400);  // back down again follows at once
    EXPECT_FLOAT_EQ(pos(), -100);
    h.frames(10);  // held still
    h.touch("ended", 640, 400);
    h.frames(60);
    EXPECT_FLOAT_EQ(pos(), -100);
    EXPECT_FALSE(list->isMoving());
}

TEST_F(ListViewTest, FlingCarriesOnAfterReleaseThenStops) {
    flickUp();
    float atRelease = pos();
    EXPECT_LE(atRelease, -200);
    h.frames(5);
    EXPECT_LT(pos(), atRelease - 20);
    h.advance(5000);
    EXPECT_FALSE(list->isMoving());
    float rest = pos();
    h.frames(30);
    EXPECT_EQ(pos(), rest);
    EXPECT_LT(rest, atRelease - 200);

    // A finger on the moving list stops it where it is and presses no row.
    flickUp();
    rowTouches.clear();
    h.frames(3);
    h.touch("began", 640, 300);
    float caught = pos();
    h.frames(20);
    h.touch("ended", 640, 300);
    EXPECT_EQ(pos(), caught);
    EXPECT_TRUE(rowTouches.empty());
}

TEST_F(ListViewTest, ScrollingStopsAtEitherEnd) {
    struct Case {
        float start;
        float fromY, toY;
        float expected;
    };
    const Case cases[] = {
        {0, 200, 500, 0},          // pulling down at the top
        {-4600, 500, 200, -4600},  // pushing up at the bottom
        {-4400, 500, 300, -4600},  // a fling that runs into the bottom
        {-300, 200, 500, 0},       // a fling that runs into the top
    };
    for (const Case& c : cases) {
        list->scrollToY(c.start);
        h.drag(640, c.fromY, 640, c.toY, 3);
        h.advance(5000);
        EXPECT_FLOAT_EQ(pos(), c.expected) << "from " << c.start;
    }
    list->scrollToY(-99999);
    EXPECT_FLOAT_EQ(pos(), -4600);
    list->scrollToY(50, 200);
    h.advance(200);
    EXPECT_FLOAT_EQ(pos(), 0);
}

TEST_F(ListViewTest, AnimatedScrollReachesItsTargetInTheGivenTime) {
    list->scrollToY(-600, 300);
    h.advance(150);
    EXPECT_LT(pos(), 0);
    EXPECT_GT(pos(), -600);
    EXPECT_TRUE(list->isMoving());
    h.advance(150);
    EXPECT_FLOAT_EQ(pos(), -600);
    EXPECT_FALSE(list->isMoving());
    EXPECT_NE(list->renderedRow(12), nullptr);
    EXPECT_NE(list->renderedRow(19), nullptr);
}

TEST_F(ListViewTest, GuardedScrollKeepsTheBoxFilledAndLeavesAFittingListAlone) {
    const struct {
        int rows;
        float y;
        float expected;
    } cases[] = {
        {100, -100, -100}, {100, 10, 0}, {100, -4599, -4599}, {100, -4600, 0},
        {8, -1, 0},        {8, 0, 0},    {3, 0, 0},
    };
    for (const auto& c : cases) {
        build(c.rows);
        EXPECT_EQ(list->guardedScrollToY(c.y), c.expected != 0) << c.rows << " rows to " << c.y;
        EXPECT_EQ(pos(), c.expected) << c.rows << " rows to " << c.y;
    }
}

TEST_F(ListViewTest, ATouchHandedOverLeavesTheListWhereItIs) {
    auto other = make<Rect>(&h.rt().stage(), 10.f, 10.f);
    std::vector<std::string> otherPhases;
    other->addEventListener("touch", typed<TouchEvent>([&](TouchEvent& e) {
                                otherPhases.push_back(e.phase);
                                return true;
                            }));
    handsTouchOver = [&](const TouchEvent& e) {
        if (std::abs(e.x - e.xStart) <= 30) return false;
        h.rt().input().setFocus(other, e.id);
        return true;
    };
    build(100);
    h.touch("began", 640, 300);
    h.touch("moved", 650, 280);  // a scroll of the list still
    h.touch("moved", 675, 280);  // now sideways: handed over
    h.touch("moved", 675, 100);
    h.touch("ended", 675, 100);
    h.advance(1000);
    EXPECT_FLOAT_EQ(pos(), -20);
    EXPECT_EQ(otherPhases, (std::vector<std::string>{"moved", "ended"}));
    EXPECT_EQ(rowTouches, (std::vector<std::pair<int, std::string>>{{2, "began"}, {2, "cancelled"}}));
}

TEST_F(ListViewTest, RowTouchesReportTheRowUnderTheFinger) {
    list->scrollToY(-125);  // row 2 is cut at the top: it spans y 135..185 on screen
    h.tap(640, 165);
    h.tap(500, 559);             // content 524: row 10
    h.touch("began", 640, 300);  // content 265: row 5
    h.touch("moved", 640, 305);  // within the threshold
    h.touch("moved", 640, 330);  // now a scroll
    h.touch("ended", 640, 330);
    h.tap(640, 600);  // outside the list
    using Touches = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(
        rowTouches,
        (Touches{{2, "began"}, {2, "ended"}, {10, "began"}, {10, "ended"}, {5, "began"}, {5, "cancelled"}}));

    // Below the last row of a short list there is no row, but the list still takes the touch.
    rowTouches.clear();
    build(3);
    int behind = 0;
    auto under = make<Rect>(&h.rt().stage(), 1280.f, 720.f);
    under->x = 640;
    under->y = 360;
    under->moveToBottom();
    under->addEventListener("touch", [&](Event&) { return ++behind, true; });
    h.tap(640, 175);
    h.tap(640, 400);
    EXPECT_EQ(rowTouches, (Touches{{0, "began"}, {0, "ended"}}));
    EXPECT_EQ(behind, 0);
}

TEST_F(ListViewTest, ListRemovedByAnyoneWhileMovingIsLeftAlone) {
    enum How { DuringFling, FromRowRenderWhileScrolling, FromRowTouchMidDrag };
    for (How how : {DuringFling, FromRowRenderWhileScrolling, FromRowTouchMidDrag}) {
        SetUp();
        std::weak_ptr<ListView> watch = list;
        int rendersAtRemoval = -1;
        auto drop = [&] {
            rendersAtRemoval = renders;
            list->remove();
            list.reset();
        };
        onRender = [&](Group&, int index) {
            if (how == FromRowRenderWhileScrolling && index > 20 && list) drop();
        };
        onRowTouch = [&](int, const std::string& phase) {
            if (how == FromRowTouchMidDrag && phase == "cancelled") drop();
        };
        list->scrollToY(-300, 200);
        h.advance(200);
        flickUp();
        if (how == DuringFling) {
            ASSERT_TRUE(list->isMoving());
            drop();
        }
        // A fast scroll brings several rows into view each frame (rows 25 to 33 first): none is drawn once
        // the list is gone.
        if (list) list->scrollToY(-3000, 100);
        h.advance(3000);
        EXPECT_TRUE(watch.expired()) << how;
        EXPECT_EQ(renders, rendersAtRemoval) << how;
    }
}

}  // namespace
