// The board lab: its cases and results as lines of JSON, landings through the real controller, and lines
// that are not cases.
#include "lab/lab.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "autoplay/autoplay.h"

namespace {

using nlohmann::json;
using Rows = std::vector<std::string>;

// Checks the lab by sending it one line of JSON at a time and comparing the JSON that comes back.
// Boards are twelve strings of nine characters, built here from their bottom rows and turned into
// the player's number grid and back where the two sides are compared. Expected results are written
// out by hand for search and landing, taken from the player's own simulation for longer chains, or
// reduced to a lone error for bad lines.
const Rows kEmpty(12, ".........");

// Takes at most 12 rows, since the unsigned subtraction would wrap with more. Row widths are left
// as given, which the search cases and the bad lines rely on.
Rows withBottom(std::vector<std::string> bottom) {
    Rows rows(12 - bottom.size(), ".........");
    rows.insert(rows.end(), bottom.begin(), bottom.end());
    return rows;
}

json run(const json& c) {
    std::string out = lab::runCase(c.dump());
    // With exceptions off, unreadable output becomes a discarded value, so the failure can show
    // the raw text.
    json result = json::parse(out, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << out;
    return result;
}

// Reads 12 rows of 9 characters without a bounds check, so a board must be full size before it
// comes here.
autoplay::Values valuesOf(const Rows& rows) {
    autoplay::Values v{};
    for (size_t r = 0; r < 12; ++r)
        for (size_t c = 0; c < 9; ++c) v[r][c] = rows[r][c] == '.' ? 0 : rows[r][c] - '0';
    return v;
}

Rows rowsOf(const autoplay::Values& v) {
    Rows rows;
    for (const auto& row : v) {
        std::string s;
        for (int x : row) s += x ? static_cast<char>('0' + x) : '.';
        rows.push_back(s);
    }
    return rows;
}

TEST(LabSearch, ListsTheCellsInMatchListOrderWithTheExplosionFlag) {
    struct Case {
        Rows board;
        json cells;
        int explosive;
    };
    // JSON arrays compare in order, so the order of the cells counts. In the second case the 8
    // completes the line with the two 1s, and both 2s above it are listed as well, with the flag
    // at 1. In the third, four 3s in column 2 cross three in row 11, and the shared cell (11,2) is
    // listed once.
    const std::vector<Case> cases = {
        {kEmpty, json::array(), 0},
        {withBottom({"22.......", "181......"}), {{12, 2}, {12, 1}, {12, 3}, {11, 1}, {11, 2}}, 1},
        {withBottom({".3.", ".3.", "333", ".3."}), {{9, 2}, {10, 2}, {11, 2}, {12, 2}, {11, 1}, {11, 3}}, 0},
    };
    for (const Case& c : cases) {
        Rows board = c.board;
        // The cross is written with three characters per row and is widened to nine here.
        for (std::string& row : board) row.resize(9, '.');
        json r = run({{"op", "search"}, {"board", board}});
        EXPECT_EQ(r, (json{{"cells", c.cells}, {"explosive", c.explosive}})) << json(board).dump();
    }
}

TEST(LabLanding, ReportsEventsScoreJewelsBoardBonusAndOutcome) {
    // Two 1s in row 12. The column 2, 3, 1 dropped in column 3 fills rows 10 to 12 from the top
    // down, so its 1 completes the line. Those three jewels go, and the 2 and 3 sink one row to
    // rows 11 and 12.
    const Rows floor = withBottom({"11......."});
    // Nine jewels in column 5 fill rows 4 to 12 and leave just three cells free above them.
    const Rows tall = withBottom({"....1....", "....2....", "....3....", "....4....", "....5....",
                                  "....1....", "....2....", "....3....", "....4...."});
    struct Case {
        const char* name;
        json input;
        json events;
        int score, cleared;
        Rows board;
        bool bonus;
        const char* ended;
    };
    // Points are jewels times the new combo: a starting combo of 2 becomes 3, and 3 jewels give 9.
    // The cleared count goes on from the input, so 2 + 3 = 5 reaches the target of 5 and sets the
    // bonus flag. In the last case 4 + 5 = 9.
    const std::vector<Case> cases = {
        {"a line of three",
         {{"board", floor}, {"column", {2, 3, 1}}, {"col", 3}},
         json::array({{{"num_jewelry", 3}, {"points", 3}, {"combo", 1}}}),
         3,
         3,
         withBottom({"..2......", "..3......"}),
         false,
         "none"},
        {"the combo multiplies",
         {{"board", floor}, {"column", {2, 3, 1}}, {"col", 3}, {"combo", 2}},
         json::array({{{"num_jewelry", 3}, {"points", 9}, {"combo", 3}}}),
         9,
         3,
         withBottom({"..2......", "..3......"}),
         false,
         "none"},
        {"the largest combo",
         {{"board", floor}, {"column", {2, 3, 1}}, {"col", 3}, {"combo", 1000000}},
         json::array({{{"num_jewelry", 3}, {"points", 3000003}, {"combo", 1000001}}}),
         3000003,
         3,
         withBottom({"..2......", "..3......"}),
         false,
         "none"},
        {"the target is reached",
         {{"board", floor}, {"column", {2, 3, 1}}, {"col", 3}, {"target", 5}, {"cleared", 2}},
         json::array({{{"num_jewelry", 3}, {"points", 3}, {"combo", 1}}}),
         3,
         5,
         withBottom({"..2......", "..3......"}),
         true,
         "none"},
        {"nothing cleared",
         {{"board", floor}, {"column", {2, 3, 4}}, {"col", 9}, {"combo", 4}},
         json::array(),
         0,
         0,
         withBottom({"........2", "........3", "11......4"}),
         false,
         "none"},
        {"an overflow",
         {{"board", tall}, {"column", {1, 1, 2}}, {"col", 5}},
         json::array(),
         0,
         0,
         [&] {
             // The column stays in rows 1 to 3, on top of the nine jewels.
             Rows r = tall;
             r[0][4] = '1', r[1][4] = '1', r[2][4] = '2';
             return r;
         }(),
         false,
         "gameover"},
        {"the next column spawns onto a blocked column: the case ends with the spawn",
         {{"board",
           [&] {
               // Column 5 keeps its nine jewels, while the two 1s in row 12 let the landing in
               // column 3 clear a line.
               Rows r = tall;
               r[11] = "11..4....";
               return r;
           }()},
          {"column", {2, 3, 1}},
          {"col", 3}},
         json::array({{{"num_jewelry", 3}, {"points", 3}, {"combo", 1}}}),
         3,
         3,
         [&] {
             Rows r = tall;
             r[10][2] = '2', r[11][2] = '3';
             return r;
         }(),
         false,
         "none"},
        {"the bonus column wins",
         {{"board", floor}, {"column", "clear"}, {"col", 2}, {"target", 4}, {"cleared", 4}},
         json::array({{{"num_jewelry", 5}, {"points", 7}, {"combo", 1}}}),
         7,
         9,
         kEmpty,
         false,
         "win"},
    };
    for (const Case& c : cases) {
        json input = c.input;
        input["op"] = "land";
        json r = run(input);
        EXPECT_EQ(r.value("events", json()), c.events) << c.name;
        EXPECT_EQ(r.value("score", -1), c.score) << c.name;
        EXPECT_EQ(r.value("cleared", -1), c.cleared) << c.name;
        EXPECT_EQ(r.value("board", json()), json(c.board)) << c.name;
        // The fallback is the opposite of the expected flag, so a missing key fails the check; -1
        // and the empty string do the same for the other fields.
        EXPECT_EQ(r.value("bonus", !c.bonus), c.bonus) << c.name;
        EXPECT_EQ(r.value("ended", ""), c.ended) << c.name;
    }
}

// The player plans on copies of the values with its own gravity and chain: it must come to the board the
// real controller leaves, on a long chain and on random boards with special jewels.
TEST(LabLanding, ThePlayersSimulationAgreesWithTheRealChain) {
    struct Case {
        Rows board;
        autoplay::Column column;
        int col;
    };
    std::vector<Case> cases = {
        {{".........", ".........", ".........", "1.511.3..", "42523.351", "323542231", "441145524",
          "421314424", "143442213", "525133441", "554311413", "141533212"},
         {2, 4, 1},
         9}};
    // The fixed seed and plain remainders give the same boards on each run and platform, which the
    // standard distributions do not promise.
    std::mt19937 rng(7);
    for (int i = 0; i < 6; ++i) {
        Rows board = kEmpty;
        for (int c = 0; c < 9; ++c) {
            // Heights run from 0 to 8, so rows 1 to 4 stay empty on the random boards.
            int height = static_cast<int>(rng() % 9);
            for (int h = 0; h < height; ++h) {
                int v = 1 + static_cast<int>(rng() % 5);
                // About one jewel in fifteen becomes a 7 or an 8, so special jewels take part in
                // the chains.
                if (rng() % 15 == 0) v = 7 + static_cast<int>(rng() % 2);
                // Filling starts at row 12 and goes up, which leaves no gap below a jewel.
                board[11 - h][c] = static_cast<char>('0' + v);
            }
        }
        int col = 1 + static_cast<int>(rng() % 9);
        // Values in braces are evaluated from left to right, so the draws have a fixed order.
        autoplay::Column column{1 + static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 5),
                                1 + static_cast<int>(rng() % 5)};
        cases.push_back({board, column, col});
    }
    for (const Case& c : cases) {
        autoplay::Landing planned = autoplay::land(valuesOf(c.board), c.column, c.col);
        json r = run({{"op", "land"}, {"board", c.board}, {"column", c.column}, {"col", c.col}});
        EXPECT_EQ(r.value("cleared", -1), planned.cleared) << json(c.board).dump() << " col " << c.col;
        EXPECT_EQ(r.value("board", json()), json(rowsOf(planned.after)))
            << json(c.board).dump() << " col " << c.col;
        // The controller reports one event per clearing pass, so the counts show chains of equal
        // length even where the final boards agree.
        EXPECT_EQ(r.value("events", json::array()).size(), static_cast<size_t>(planned.passes));
        EXPECT_EQ(r.value("ended", "") == "gameover", planned.overflow);
    }
}

// A bonus column that lands on a colour bomb strikes a colour the game draws at random: the seed decides it.
TEST(LabLanding, TheSeedDecidesTheRandomColourAndRepeatsIt) {
    // Colours 1, 2, 4 and 5 each lie on two cells, so striking another colour can leave another
    // board.
    json input = {{"op", "land"},
                  {"board", withBottom({"12.45....", "54.21....", "..7......"})},
                  {"column", "clear"},
                  {"col", 3}};
    std::set<std::string> outcomes;
    for (int seed = 1; seed <= 6; ++seed) {
        input["seed"] = seed;
        std::string first = lab::runCase(input.dump());
        // The whole output text is compared, so a repeated seed must give the same events and
        // score as well as the same board.
        EXPECT_EQ(lab::runCase(input.dump()), first) << "seed " << seed;
        outcomes.insert(first);
    }
    // Six seeds must give at least two different results; a seed that was ignored would leave one.
    EXPECT_GT(outcomes.size(), 1u);
}

TEST(LabErrors, ALineThatIsNotACaseGivesAnErrorAndTheNextLineStillRuns) {
    const std::string board = json(kEmpty).dump();
    // The closing brace is left off so that each case can add its own fields. Closed as it is, the
    // line lacks the landing column.
    const std::string land = R"({"op":"land","board":)" + board + R"(,"column":[1,2,3])";
    // Several values sit just outside a limit: columns 0 and 10 around 1 to 9, combo 1000001 above
    // the 1000000 that the landing cases accept, and seed 4294967296, one more than 32 unsigned
    // bits hold. The long run of brackets is well-formed but nested 100000 deep, and the last line
    // is not valid UTF-8.
    const std::vector<std::string> lines = {
        "",
        "not json",
        "[1,2]",
        R"({"board":[]})",
        R"({"op":"fly"})",
        R"({"op":"search"})",
        R"({"op":"search","board":[".........","........."]})",
        R"({"op":"search","board":)" + json(withBottom({"........"})).dump() + "}",
        R"({"op":"search","board":)" + json(withBottom({"........9"})).dump() + "}",
        R"({"op":"search","board":)" + json(withBottom({"....x...."})).dump() + "}",
        land + "}",
        land + R"(,"col":0})",
        land + R"(,"col":10})",
        land + R"(,"col":2.5})",
        land + R"(,"col":"3"})",
        land + R"(,"col":3,"combo":-1})",
        land + R"(,"col":3,"combo":1000001})",
        land + R"(,"col":3,"combo":18446744073709551615})",
        land + R"(,"col":3,"target":0})",
        land + R"(,"col":3,"seed":4294967296})",
        R"({"op":"land","board":)" + board + R"(,"column":[1,2,6],"col":3})",
        R"({"op":"land","board":)" + board + R"(,"column":[1,2],"col":3})",
        R"({"op":"land","board":)" + board + R"(,"column":"bonus","col":3})",
        R"({"op":"land","board":)" + json(Rows{"..1......"}).dump() + R"(,"column":[1,2,3],"col":3})",
        R"({"op":"land","board":)" +
            [] {
                Rows r = kEmpty;
                // A jewel in row 2, column 3, on a board that is otherwise empty.
                r[1][2] = '4';
                return json(r).dump();
            }() +
            R"(,"column":[1,2,3],"col":3})",
        std::string(100000, '[') + std::string(100000, ']'),
        "\xff\xfe{\"op\":\"search\"}",
    };
    for (const std::string& line : lines) {
        json r = json::parse(lab::runCase(line), nullptr, false);
        // The message is cut to 120 characters because one of the lines has 200000.
        ASSERT_TRUE(r.is_object()) << line.substr(0, 120);
        // The error must stand alone, with no part of a result beside it.
        EXPECT_EQ(r.size(), 1u) << line.substr(0, 120);
        EXPECT_TRUE(r.contains("error") && r["error"].is_string()) << line.substr(0, 120);
    }
    // The same beginning with a valid column still runs after all the bad lines, so none of them
    // left the lab unusable.
    EXPECT_EQ(run(json::parse(land + R"(,"col":3})")).value("ended", ""), "none");
}

}  // namespace
