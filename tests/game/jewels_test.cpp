// The falling column, the jewel looks, single jewels and the preview of the next two columns.
#include "game/jewels.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "game/board.h"
#include "support/board_fixture.h"
#include "support/game_harness.h"

namespace {

using testing_support::fillBoard;
using testing_support::parseBoard;

class JewelsTest : public ::testing::Test {
  protected:
    // The same place as in the board's own tests: visible rows 4 to 12, with entry rows 1 to 3
    // above them.
    void SetUp() override { board = board::create(&h.rt().stage(), 690, 360); }
    // With clearing set, the given colours do not show: all three jewels are 6.
    std::unique_ptr<jewels::FallingColumn> column(std::array<int, 3> colours = {1, 2, 3},
                                                  bool clearing = false) {
        jewels::Preview next;
        next.colours = colours;
        return jewels::newFallingColumn(*board, next, clearing);
    }
    // From top to bottom, in the order of the column's rows.
    std::array<int, 3> values(const jewels::FallingColumn& c) const {
        return {c.jewels[0]->value, c.jewels[1]->value, c.jewels[2]->value};
    }
    std::array<float, 3> alphas(const jewels::FallingColumn& c) const {
        return {c.jewels[0]->alpha, c.jewels[1]->alpha, c.jewels[2]->alpha};
    }

    // Comes before the board so that it is destroyed after it.
    testing_support::GameHarness h;
    std::shared_ptr<board::Board> board;
};

TEST_F(JewelsTest, NewColumnStaysHiddenUntilAJewelReachesTheBoard) {
    auto c = column();
    // row is that of the top jewel, so the new column fills rows 1 to 3, all hidden, in the middle
    // one of nine columns. One step down brings its lowest jewel to row 4, the first visible row.
    EXPECT_EQ(c->row, 1);
    EXPECT_EQ(c->col, 5);
    EXPECT_EQ(values(*c), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(alphas(*c), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(c->jewels[2]->y, board->cell(3, 5)->y);
    EXPECT_EQ(board->jewelLayer->childCount(), 3u);
    EXPECT_TRUE(c->moveDown());
    EXPECT_EQ(alphas(*c), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(c->jewels[2]->y, board->cell(4, 5)->y);
}

struct CheckCase {
    const char* name;
    std::vector<std::string> rows;  // bottom rows of the board
    int row, col;                   // of the column's top jewel
    // 1 where the move is open and 0 where it is blocked. The test also uses them as distances: a
    // blocked move must leave row and col as they were.
    int left, right, down;
};

// A column at row 10 fills rows 10 to 12 and stands on the floor. In the case with jewels on both
// sides, they lie in row 10, level with the middle jewel of a column at row 9, so one blocked
// jewel stops all three. In the next case the jewel is in row 8, just above the top one, and
// blocks nothing.
const CheckCase kCheckCases[] = {
    {"open_entry_rows", {}, 1, 5, 1, 1, 1},
    {"left_edge", {}, 10, 1, 0, 1, 0},
    {"right_edge_on_the_floor", {}, 10, 9, 1, 0, 0},
    {"jewels_level_with_the_middle_block", {"...1.1...", ".........", "........."}, 9, 5, 0, 0, 1},
    {"jewel_above_the_top_does_not_block",
     {"...1.....", ".........", ".........", ".........", "........."},
     9,
     5,
     1,
     1,
     1},
    {"jewel_below_blocks_falling", {"....2....", "........."}, 8, 5, 1, 1, 0},
};

class FallingColumnChecks : public JewelsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FallingColumnChecks, MoveOnlyWhereEveryJewelCan) {
    const CheckCase& k = GetParam();
    fillBoard(*board, parseBoard(k.rows));
    auto c = column();
    // Places the column by its fields alone, without moving it there step by step.
    c->row = k.row, c->col = k.col;
    EXPECT_EQ(c->canMoveLeft(), k.left);
    EXPECT_EQ(c->canMoveRight(), k.right);
    EXPECT_EQ(c->canMoveDown(), k.down);
    EXPECT_EQ(c->shiftLeft(), k.left);
    EXPECT_EQ(c->col, k.col - k.left);
    // Undoes the shift just tested; otherwise the fall would be tried one column too far left
    // wherever the shift succeeded.
    c->col = k.col;
    EXPECT_EQ(c->moveDown(), k.down == 1);
    EXPECT_EQ(c->row, k.row + k.down);
}

INSTANTIATE_TEST_SUITE_P(Jewels, FallingColumnChecks, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JewelsTest, RotateCyclesDownAndShowsOnlyWhatIsOnTheBoard) {
    auto c = column({1, 2, 3});
    c->moveDown();  // rows 2 to 4
    c->rotate();
    // The bottom value goes to the top and the others move down one, so three turns bring back the
    // first order.
    EXPECT_EQ(values(*c), (std::array<int, 3>{3, 1, 2}));
    EXPECT_EQ(alphas(*c), (std::array<float, 3>{0, 0, 1}));
    // Turning must leave the three jewels at the places of rows 2 to 4, whichever values they now
    // carry.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->jewels[static_cast<size_t>(i)]->y, board->cell(2 + i, 5)->y);
    c->rotate();
    c->rotate();
    EXPECT_EQ(values(*c), (std::array<int, 3>{1, 2, 3}));
}

TEST_F(JewelsTest, LandingHandsTheJewelsToTheBoard) {
    fillBoard(*board, parseBoard({"....4...."}));
    auto c = column({1, 2, 3});
    EXPECT_EQ(c->jewelBelow(), nullptr);  // over an empty cell
    while (c->moveDown()) {
    }
    // The 4 lies in row 12, so the column stops with its jewels in rows 9 to 11.
    EXPECT_EQ(c->row, 9);
    auto below = c->jewelBelow();
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->value, 4);
    EXPECT_EQ(c->bottomJewel()->row, 11);
    // After this the board owns the three jewels and the column's pointers are null, as the last
    // checks show. A null column is accepted and changes nothing.
    board->placeColumn(c.get());
    board->placeColumn(nullptr);
    EXPECT_EQ(testing_support::printBoard(*board),
              testing_support::printBoard(parseBoard({"....1....", "....2....", "....3....", "....4...."})));
    EXPECT_EQ(testing_support::boardFaults(*board), "");
    EXPECT_EQ(c->jewels[0], nullptr);
    EXPECT_EQ(c->bottomJewel(), nullptr);
}

TEST_F(JewelsTest, NothingBelowAColumnOnTheFloor) {
    auto c = column();
    while (c->moveDown()) {
    }
    // The top jewel stops at row 10 with the lowest in row 12. Below that is no cell at all, and
    // jewelBelow() gives null just as it does over an empty cell.
    EXPECT_EQ(c->row, 10);
    EXPECT_EQ(c->jewelBelow(), nullptr);
}

struct LookCase {
    int value;
    const char* sequence;
    bool playing;
    int frame;
};

TEST_F(JewelsTest, EachValueHasItsLook) {
    const LookCase looks[] = {
        {6, "clear", false, 1}, {7, "special", true, 1}, {8, "explosion", true, 1}, {3, "anim", false, 3}};
    auto c = column();
    for (const LookCase& l : looks) {
        // The column's jewels change their look while they exist, whereas the single jewel is made
        // with it. Both ways must give the same sequence, frame and playing state.
        c->setKind(l.value);
        auto single = jewels::newJewel(*board, l.value, 7, 2);
        for (const auto& j : {c->jewels[1], single}) {
            EXPECT_EQ(j->value, l.value);
            // The sequence names which animation is set. Only 7 and 8 play from the start; a plain
            // colour stands still on the frame of its own number.
            EXPECT_EQ(j->sequence(), l.sequence) << l.value;
            EXPECT_EQ(j->isPlaying(), l.playing) << l.value;
            EXPECT_EQ(j->frame(), l.frame) << l.value;
        }
        EXPECT_EQ(single->alpha, 1);
        EXPECT_EQ(single->x, board->cell(7, 2)->x);
        EXPECT_EQ(single->row, 7);
    }
    auto clearing = column({1, 2, 3}, true);
    EXPECT_TRUE(clearing->clearing);
    EXPECT_EQ(values(*clearing), (std::array<int, 3>{6, 6, 6}));
}

TEST_F(JewelsTest, BreakPlaysFromItsOwnSheetAndRemovesTheJewel) {
    auto jewel = jewels::newJewel(*board, 4, 12, 1);
    EXPECT_EQ(jewel->width(), 70);
    jewel->playBreak(4);
    // The break frames are 150 wide against 70 for the jewel, so it spills over its neighbours and
    // is moved to the end of the layer.
    EXPECT_EQ(jewel->width(), 150);
    EXPECT_EQ(board->jewelLayer->child(board->jewelLayer->childCount() - 1), jewel);
    // Still there at 380 ms and gone by 440. The local pointer keeps the object valid after its
    // removal, so it can be asked.
    h.advance(380);
    EXPECT_FALSE(jewel->isRemoved());
    h.advance(60);
    EXPECT_TRUE(jewel->isRemoved());
}

TEST_F(JewelsTest, PreviewCopiesItsSourceAndStacksThreeJewels) {
    jewels::Preview source;
    source.colours = {5, 1, 4};
    auto p = jewels::newPreview(&source);
    EXPECT_EQ(p->colours, source.colours);
    ASSERT_EQ(p->childCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto img = std::static_pointer_cast<platform::Sprite>(p->child(i));
        EXPECT_EQ(img->frame(), source.colours[i]);
        // Counted from the top: 0, 70 and 140.
        EXPECT_EQ(img->y, 70.f * static_cast<float>(i));
    }
    // Without a source the preview picks its own colours, which must be plain ones from 1 to 5.
    auto fresh = jewels::newPreview();
    for (int colour : fresh->colours) EXPECT_TRUE(colour >= 1 && colour <= 5);
}

TEST_F(JewelsTest, PreviewWindowMovesTheColumnAfterNextUp) {
    auto window = platform::make<jewels::PreviewWindow>(&h.rt().stage());
    // Both columns show whole within the window's golden rim (7 units wide): the next one right of the
    // divider of the front frame (15 units left of the centre), the one after next left of it.
    auto showsWhole = [](const platform::DisplayObject& column, float left, float right) {
        // The limits leave out the rim: -113 to 113 in height, and 75.5 - 7 = 68.5 to either side.
        // The next column must fit between -15 and 68.5, the one after it between -68.5 and -15.
        const platform::Bounds b = column.screenBounds();
        return b.xMin >= left && b.xMax <= right && b.yMin >= -120 + 7 && b.yMax <= 120 - 7;
    };
    // With true, both columns stand in their places at once, since the checks below run before any
    // time has passed.
    window->advance(true);
    auto afterNext = window->afterNextPreview, next = window->nextPreview;
    ASSERT_TRUE(afterNext && next);
    EXPECT_TRUE(showsWhole(*next, -15, 75.5f - 7));
    EXPECT_TRUE(showsWhole(*afterNext, -75.5f + 7, -15));
    // The column after next lies between the two frames, so the front frame covers it in part,
    // while the next one comes after both.
    auto order = std::vector<std::shared_ptr<platform::DisplayObject>>{window->frameBack, afterNext,
                                                                       window->frameFront, next};
    EXPECT_EQ(window->children(), order);

    h.advance(100);  // a later refresh draws other colours
    window->advance(false);
    // The roles change at once, but the old next column stays in the window until its movement
    // ends, within the 200 ms below.
    EXPECT_EQ(window->nextPreview, afterNext);
    EXPECT_FALSE(next->isRemoved());
    h.advance(200);
    EXPECT_TRUE(next->isRemoved());
    EXPECT_TRUE(showsWhole(*window->nextPreview, -15, 75.5f - 7));
    EXPECT_TRUE(showsWhole(*window->afterNextPreview, -75.5f + 7, -15));
    // The column that moved up must also have come out from behind the front frame to the end of
    // the list.
    EXPECT_EQ(window->children().back(), window->nextPreview);
}

}  // namespace
