// The board: the line search, clearing chains with special jewels, gravity, the colour clears, the
// game-over curtain, and tearing a chain down halfway.
#include "game/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "common/sound_channels.h"
#include "platform/runtime.h"
#include "app/sounds.h"
#include "game/lightning.h"
#include "support/board_fixture.h"
#include "support/game_harness.h"

namespace {

using testing_support::fillBoard;
using testing_support::parseBoard;
using testing_support::printBoard;

// Keeps the order of the result, so a comparison checks the order of the search as well as its
// cells. No match gives an empty string.
std::string cellsText(const board::SearchResult& r) {
    std::string out;
    for (auto [row, col] : r.cells)
        out += (out.empty() ? "" : " ") + std::to_string(row) + "," + std::to_string(col);
    return out;
}

struct SearchCase {
    const char* name;
    std::vector<std::string> rows;  // bottom rows
    const char* cells;              // expected match list, in order
    // 1 in the cases whose match list takes in an 8, otherwise 0.
    int explosive;
};

// The last string of a case is row 12, and rows and columns count from 1. An 8 stands in for its
// neighbours' value and, when its line matches, takes the jewels around it too: in the case with
// "2.3" over "181", the line in row 12 also takes the 2 at 11,1 and the 3 at 11,3, which are in no
// line themselves. The 8 comes first in the list, then the cells of its line, then the rest of its
// block.
const SearchCase kSearchCases[] = {
    {"vertical", {"1........", "1........", "1........"}, "10,1 11,1 12,1", 0},
    {"horizontal", {"..222...."}, "12,3 12,4 12,5", 0},
    {"diagonal_down_right", {"3........", ".3.......", "..3......"}, "10,1 11,2 12,3", 0},
    {"diagonal_up_right", {"..4......", ".4.......", "4........"}, "10,3 11,2 12,1", 0},
    {"two_are_no_line", {"11.......", "2........", "2........"}, "", 0},
    {"wildcard_between_equals_takes_its_block", {"2.3......", "181......"}, "12,2 12,1 12,3 11,1 11,3", 1},
    {"wildcard_retries_the_other_side", {"1822....."}, "12,2 12,3 12,4 12,1", 1},
    {"two_wildcards_then_colour", {"881......"}, "12,1 12,2 12,3", 1},
    {"wildcards_between_colours", {"1882....."}, "12,2 12,3 12,4 12,1", 1},
    {"colour_run_stops_at_wildcard", {"118......"}, "12,3 12,2 12,1", 1},
    {"lone_wildcard", {"1........", "81......."}, "", 0},
    {"plus_shape_once_each", {".5.......", "555......", ".5......."}, "10,2 11,2 12,2 11,1 11,3", 0},
    {"colour_bombs_match_each_other", {"777......"}, "12,1 12,2 12,3", 0},
    {"clearing_jewels_do_not_take_a_wildcard", {"67......."}, "", 0},
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsTheLinesInOrder) {
    const SearchCase& c = GetParam();
    board::SearchResult r = board::search(parseBoard(c.rows));
    EXPECT_EQ(cellsText(r), c.cells);
    EXPECT_EQ(r.explosive, c.explosive);
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BoardSearch, SearchTable, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardSearch, FindsLinesInTheEntryRows) {
    // Twelve strings fill the whole board, so rows[0] is board row 1 here and not a row near the
    // floor. Rows 1 to 3 lie above the visible part, and a line there must still be found.
    std::vector<std::string> rows(12, ".........");
    rows[0] = rows[1] = rows[2] = "....3....";
    EXPECT_EQ(cellsText(board::search(parseBoard(rows))), "1,5 2,5 3,5");
}

// A board on a fresh game, with what its callbacks said.
class BoardTest : public ::testing::Test {
  protected:
    // A failed assertion in SetUp keeps the test body from running, so no test goes on without its
    // sounds or its board.
    void SetUp() override {
        ASSERT_TRUE(sounds::loadGameSounds());
        board = board::create(&h.rt().stage(), 690, 360);
    }
    void load(const std::vector<std::string>& rows) { fillBoard(*board, parseBoard(rows)); }
    // Each callback adds a short entry to one log, so a single string comparison checks which
    // callbacks ran, how often, in what order and with what counts.
    board::Callbacks callbacks() {
        board::Callbacks cb;
        cb.onScore = [this](const board::ScoreEvent& e) { log << "score " << e.jewelCount << "; "; };
        cb.onCleared = [this](const board::ScoreEvent& e) { log << "count " << e.jewelCount << "; "; };
        cb.onChainEnd = [this](int depth) { log << "end " << depth << "; "; };
        return cb;
    }
    // Compares the file name without directory or extension, so callers pass "gameover" and not a
    // path.
    int plays(const std::string& name) {
        int n = 0;
        for (const auto& p : h.rt().mixer().recentPlays()) n += p.path.stem() == name;
        return n;
    }
    size_t jewelSprites() const { return board->jewelLayer->childCount(); }
    // Counts the values in the grid, while jewelSprites() counts the objects in the layer.
    // Comparing the two after a chain shows a sprite that outlived its cell, or a cell that lost
    // its sprite.
    size_t jewelsOnBoard() const {
        size_t n = 0;
        for (const auto& row : board->values())
            for (int v : row) n += v != 0;
        return n;
    }
    // A board without timers counts as idle. After a chain or a teardown, an active timer would
    // mean that work is still due to run.
    bool timersIdle() const {
        bool idle = true;
        board->timers().each([&](platform::TimerHandle t) { idle = idle && !t.isActive(); });
        return idle;
    }

    // Declared before the board because members are destroyed in reverse order: the fixture lets
    // go of the board while the runtime and its stage still exist.
    testing_support::GameHarness h;
    std::shared_ptr<board::Board> board;
    std::ostringstream log;
};

TEST_F(BoardTest, CellsAndLayersFollowTheGeometry) {
    // The board is created at 360, which is the middle of the visible rows 4 to 12, at row 8. The
    // middle of all twelve rows lies one and a half cells of 70 higher: 360 - 105 = 255.
    EXPECT_EQ(board->y, 255);
    // Cell positions are relative to the board, so its own position is added. Cells are 70 apart:
    // eight steps from column 1 reach 410 + 560 = 970, and eight from row 4 reach 80 + 560 = 640.
    EXPECT_EQ(board->cell(4, 1)->x + board->x, 410);
    EXPECT_EQ(board->cell(4, 1)->y + board->y, 80);
    EXPECT_EQ(board->cell(12, 9)->x + board->x, 970);
    EXPECT_EQ(board->cell(12, 9)->y + board->y, 640);
    ASSERT_EQ(board->childCount(), 4u);
    EXPECT_EQ(board->child(0), board->backEffectLayer);
    EXPECT_EQ(board->child(3), board->curtainLayer);
}

TEST_F(BoardTest, ThereIsNoCellOffTheBoard) {
    // One position past each edge, then a negative pair. A write to any of them must be ignored;
    // if it spilled into a neighbouring cell, the count of jewels below would show it.
    for (auto [r, c] : {std::pair{0, 5}, {13, 5}, {4, 0}, {4, 10}, {-1, -1}}) {
        EXPECT_EQ(board->cell(r, c), nullptr) << r << "," << c;
        board->setCellValue(3, r, c);
    }
    EXPECT_EQ(jewelsOnBoard(), 0u);
    EXPECT_NE(board->cell(1, 1), nullptr);
    EXPECT_NE(board->cell(12, 9), nullptr);
}

// The rows before and after are bottom rows, and the log holds the callbacks expected over the
// whole chain.
struct ChainCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> after;
    const char* log;
};

// The count of cleared jewels carries over from pass to pass until a special jewel is made. In the
// second case the 1s break, the 2s fall into row 12 and break too, and 3 + 3 = 6 leaves a 7. In
// the case with 3s above "111222", the six of the first pass already make the 7, so the later
// three start from nothing and make no second one.
const ChainCase kChainCases[] = {
    {"two_lines_in_one_pass_make_a_colour_bomb", {"111222..."}, {"7........"}, "score 6; count 6; end 1; "},
    {"three_then_three_make_a_colour_bomb",
     {"..2......", "22.......", "111......"},
     {"7........"},
     "score 3; count 3; score 3; count 3; end 2; "},
    {"a_line_of_four_makes_an_exploding_jewel",
     {"3........", "1111....."},
     {"3........", "8........"},
     "score 4; count 4; end 1; "},
    {"an_explosion_makes_nothing_and_carries_its_count",
     {"..3......", "33.......", ".........", "181......"},
     {"7........"},
     "score 3; count 3; score 3; count 3; end 2; "},
    {"a_special_jewel_starts_a_new_count",
     {"...3.....", ".33......", "111222..."},
     {"7........"},
     "score 6; count 6; score 3; count 3; end 2; "},
    {"nothing_to_clear", {"12......."}, {"12......."}, "end 0; "},
};

// BoardTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ChainTable : public BoardTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainTable, ClearsFallsAndMakesSpecialJewels) {
    const ChainCase& c = GetParam();
    load(c.rows);
    board->clearLines(callbacks());
    // Long enough for the two-pass cases to end. The checks on timers and sprites below hold only
    // once the chain is over.
    h.advance(8000);
    EXPECT_EQ(log.str(), c.log);
    EXPECT_EQ(printBoard(*board), printBoard(parseBoard(c.after)));
    EXPECT_EQ(testing_support::boardFaults(*board), "");
    EXPECT_TRUE(timersIdle());
    EXPECT_EQ(jewelSprites(), jewelsOnBoard());
}

INSTANTIATE_TEST_SUITE_P(BoardChain, ChainTable, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, GravityClosesGapsInOneStepAndShowsWhatReachesTheBoard) {
    load({"1.5......", ".2.......", "2.1......", "..2......", "..1......", "..2......", ".311.....",
          "..2......", "..1......", "..2......", "..1......", "3.2......"});
    bool done = false;
    board->applyGravity([&] { done = true; });
    // No time has been advanced, so the callback must have run before applyGravity returned.
    EXPECT_TRUE(done);
    // Each column falls on its own and keeps its order. Column 1 held 1, 2 and 3 in rows 1, 3 and
    // 12 and now holds them in rows 10 to 12. Column 3 had one gap, at row 2, so only its 5 moves,
    // by one row.
    EXPECT_EQ(printBoard(*board),
              printBoard(parseBoard({".........", "..5......", "..1......", "..2......", "..1......",
                                     "..2......", "..1......", "..2......", "..1......", "1.2......",
                                     "221......", "3321....."})));
    EXPECT_EQ(testing_support::boardFaults(*board), "");
    EXPECT_EQ(board->cell(10, 1)->jewel->alpha, 1);  // came down from row 1
    EXPECT_EQ(board->cell(2, 3)->jewel->alpha, 0);   // moved, but still in the entry rows
    EXPECT_EQ(board->cell(3, 3)->jewel->alpha, 0);
}

TEST_F(BoardTest, ColourBombClearIsOneScoreAtTheMiddleCell) {
    load({"1.3.4.5..", "2.2.2.2..", "2.2.2.2..", "2.2.2.2.."});
    std::vector<board::ScoreEvent> scores;
    auto cb = callbacks();
    // Copied before onScore is replaced, so that the new callback can still write to the log.
    auto logScore = cb.onScore;
    cb.onScore = [&](const board::ScoreEvent& e) { scores.push_back(e), logScore(e); };
    board->clearColourWithBomb(2, 12, 3, cb);
    h.advance(6000);
    EXPECT_EQ(log.str(), "score 12; count 12; end 1; ");
    ASSERT_EQ(scores.size(), 1u);
    // The same x as column 5: 410 + 4 * 70. Twelve jewels go, yet there is one score event and not
    // one for each.
    EXPECT_EQ(scores[0].x, 690);
    EXPECT_EQ(scores[0].y, 220);
    EXPECT_EQ(printBoard(*board), printBoard(parseBoard({"1.3.4.5.."})));
    EXPECT_EQ(jewelSprites(), jewelsOnBoard());
}

TEST_F(BoardTest, LightningStrikesOneJewelAfterAnother) {
    load({"....6....", "....6....", "1...6....", "1..31...1"});
    const std::vector<std::pair<int, int>> targets{{11, 1}, {12, 1}, {12, 5}, {12, 9}, {11, 5}};
    // -1 marks a target not yet emptied, so the loop below records only the first frame in which
    // its cell reads 0.
    std::vector<double> emptied(targets.size(), -1);
    double counted = -1;
    auto cb = callbacks();
    auto logCount = cb.onCleared;
    cb.onCleared = [&](const board::ScoreEvent& e) { counted = h.rt().now(), logCount(e); };
    // Holding shared pointers keeps finished bolts alive. With bare addresses, a new bolt could
    // reuse the memory of an old one and go uncounted.
    std::set<std::shared_ptr<platform::DisplayObject>> bolts;
    const double start = h.rt().now();
    board->clearColourWithLightning(1, 11, 5, cb);
    // Goes frame by frame because a bolt is in the layer only for a while, and because the time of
    // each strike has to be caught.
    for (int f = 0; f < 240; ++f) {
        h.frames(1);
        for (size_t i = 0; i < targets.size(); ++i)
            if (emptied[i] < 0 && board->cell(targets[i].first, targets[i].second)->value == 0)
                emptied[i] = h.rt().now() - start;
        for (auto& child : board->frontEffectLayer->children())
            if (auto* b = dynamic_cast<lightning::Bolt*>(child.get()); b && b->childCount() > 0)
                bolts.insert(child);
    }
    EXPECT_EQ(log.str(), "score 5; count 5; end 1; ");
    EXPECT_EQ(bolts.size(), 4u);  // the strike on the landing jewel itself draws nothing
    const double frame = platform::Runtime::kFrameMs;
    // Each step waits for the next frame, so allow a few frames overall and one between strikes.
    EXPECT_NEAR(emptied[0], 480 + 320, 3 * frame);
    for (size_t i = 1; i < targets.size(); ++i) EXPECT_NEAR(emptied[i] - emptied[i - 1], 320, frame) << i;
    // The fifth strike falls at 480 + 5 * 320 = 2080, and the count follows 300 later, at 2380.
    EXPECT_NEAR(counted - start, 480 + 320 * 5 + 300, 4 * frame);
    EXPECT_EQ(plays("laser_lp"), 5);
    // Column 5 loses its jewels in rows 11 and 12, so the two 6s above them drop into those rows.
    EXPECT_EQ(printBoard(*board), printBoard(parseBoard({"....6....", "...36...."})));
}

TEST_F(BoardTest, BoltIsAJaggedPathFromStartToEndRedrawnThenGone) {
    int done = 0;
    lightning::Options options;
    options.drawings = 4;
    options.period = 80;
    auto bolt =
        lightning::drawLightning(board->frontEffectLayer.get(), 0, 0, 350, 0, options, [&] { ++done; });
    // Displacement 350 / 7 = 50 halves six times before it drops under 1: 64 straight pieces.
    ASSERT_EQ(bolt->childCount(), 64u);
    // Counts how often each point ends a piece. In an unbroken path an inner joint ends two
    // pieces, while the start and the finish end one each.
    std::map<std::pair<float, float>, int> ends;
    for (auto& child : bolt->children())
        for (auto p : std::static_pointer_cast<platform::Line>(child)->points) ++ends[{p.x, p.y}];
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((ends[{0.f, 0.f}]), 1);
    EXPECT_EQ((ends[{350.f, 0.f}]), 1);
    for (auto& [point, n] : ends) {
        if (point == std::pair<float, float>{0, 0} || point == std::pair<float, float>{350, 0}) continue;
        // Even rather than exactly 2, since two joints may fall on the same point.
        EXPECT_EQ(n % 2, 0) << point.first << "," << point.second;
    }
    // Four drawings of 80 ms last 320 ms: at 250 the bolt is still drawn, and at 350 it is gone
    // and has reported once.
    h.advance(250);
    EXPECT_EQ(bolt->childCount(), 64u);
    EXPECT_EQ(done, 0);
    h.advance(100);
    EXPECT_EQ(bolt->childCount(), 0u);
    EXPECT_EQ(done, 1);

    auto stopped =
        lightning::drawLightning(board->frontEffectLayer.get(), 0, 0, 70, 70, options, [&] { ++done; });
    // Stopping must clear the drawing without calling the callback, so done stays at the 1 left by
    // the first bolt.
    stopped->stop();
    h.advance(500);
    EXPECT_EQ(stopped->childCount(), 0u);
    EXPECT_EQ(done, 1);
}

TEST_F(BoardTest, GameOverCurtainCoversTheVisibleBoardRowByRow) {
    board->buildGameOverCurtain();
    // Nine visible rows of nine. The images run from the bottom right cell back to the top left,
    // so index 9 is the first of row 11.
    ASSERT_EQ(board->curtainLayer->childCount(), 81u);
    auto image = [&](size_t k) {
        return std::static_pointer_cast<platform::Sprite>(board->curtainLayer->child(k));
    };
    EXPECT_EQ(image(0)->x, board->cell(12, 9)->x);
    EXPECT_EQ(image(80)->y, board->cell(4, 1)->y);
    bool done = false;
    board->runGameOverCurtain([&] { done = true; });
    h.advance(240);
    EXPECT_EQ(image(9)->alpha, 1);  // row 11 begins after the nine of row 12
    EXPECT_EQ(image(10)->alpha, 0);
    // Brings the total to 2000 ms. The callback must come only in the 100 ms after that.
    h.advance(1760);
    EXPECT_FALSE(done);
    h.advance(100);
    EXPECT_TRUE(done);
    for (size_t k = 0; k < 81; ++k) {
        EXPECT_EQ(image(k)->alpha, 1) << k;
        EXPECT_EQ(image(k)->frame(), game::Global::TILES_CLEAR) << k;
    }
    // One sound for each of the nine rows would give this number; one for each image would give
    // 81.
    EXPECT_EQ(plays("gameover"), 9);
}

TEST_F(BoardTest, PauseHoldsTheChainUntilResumed) {
    load({"2........", "1111....."});
    board->clearLines(callbacks());
    h.advance(1620);  // gravity is due 100 ms after the breaks
    board->pause();
    // Far longer than the 100 ms that were left, so a timer that ignored the pause would add to
    // the log here.
    h.advance(3000);
    EXPECT_EQ(log.str(), "score 4; ");
    board->resume();
    h.advance(3000);
    EXPECT_EQ(log.str(), "score 4; count 4; end 1; ");
}

struct TearDownCase {
    const char* name;
    double atMs;
    bool destroy;
};

// The four times fall in four phases of the same chain, and each is tried with both ways of ending
// it.
const TearDownCase kTearDownCases[] = {
    {"destroy_while_blinking", 200, true},  {"destroy_while_spinning", 900, true},
    {"destroy_while_breaking", 1400, true}, {"destroy_before_gravity", 1620, true},
    {"stop_while_blinking", 200, false},    {"stop_while_spinning", 900, false},
    {"stop_while_breaking", 1400, false},   {"stop_before_gravity", 1620, false},
};

class TearDownTable : public BoardTest, public ::testing::WithParamInterface<TearDownCase> {};

TEST_P(TearDownTable, EndsTheChainWithoutTouchingRemovedJewels) {
    const TearDownCase& c = GetParam();
    load({"3........", "2........", "1111....."});
    board->clearLines(callbacks());
    h.advance(c.atMs);
    // What the chain reported before the cut depends on the phase, so the log is compared with
    // this copy and not with a fixed text.
    const std::string before = log.str();
    if (c.destroy)
        board->destroy();
    else
        board->stop();
    // Any timer or animation left behind would fire in this time, reaching for jewels that may be
    // gone.
    h.advance(5000);
    EXPECT_EQ(log.str(), before);
    EXPECT_TRUE(timersIdle());
    // Only destroy() has to empty the board. The fixture's own pointer keeps the object alive, so
    // its grid and layers can still be read.
    if (c.destroy) {
        EXPECT_EQ(jewelsOnBoard(), 0u);
        EXPECT_EQ(jewelSprites(), 0u);
        EXPECT_EQ(board->backEffectLayer->childCount() + board->frontEffectLayer->childCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(BoardTearDown, TearDownTable, ::testing::ValuesIn(kTearDownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
