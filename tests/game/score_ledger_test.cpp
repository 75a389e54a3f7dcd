// The running total's plays: only the plays whose scores are in the total are kept, in order, and a total
// with a score that came without its play is sent without plays.
#include "game/score_ledger.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/replay_file.h"

namespace {

// A replay file standing for the play of one level: its world 1, level `level`.
std::string playOf(int level) {
    replay::Recording r;
    r.level = static_cast<uint16_t>(level);
    r.outcome = replay::Outcome{10 * level, true, 0, 100, 0};
    return replay_file::encode(r);
}

std::vector<int> levelsSent(const score_ledger::ScoreLedger& scores) {
    std::vector<int> levels;
    const auto bundle = scores.playsBundle();
    const auto plays = bundle ? replay_file::decodeBundle(*bundle) : std::nullopt;
    for (const replay::Recording& r : plays.value_or(std::vector<replay::Recording>{}))
        levels.push_back(r.level);
    return levels;
}

TEST(ScoreLedger, OnlyThePlaysOfTheTotalAreSent) {
    using score_ledger::ScoreLedger;
    const struct {
        const char* name;
        std::function<void(ScoreLedger&)> steps;
        int64_t total;
        std::vector<int> levels;  // of the plays sent; empty: no bundle
    } cases[] = {
        {"nothing played", [](ScoreLedger&) {}, 0, {}},
        {"in the order played",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.add(20, playOf(2));
             s.add(30, playOf(3));
         },
         60,
         {1, 2, 3}},
        {"the last taken back",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.add(20, playOf(2));
             s.takeBack(20);
         },
         10,
         {1}},
        {"a score without its play",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.add(20);
         },
         30,
         {}},
        {"the score without its play taken back",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.add(20);
             s.takeBack(20);
         },
         10,
         {1}},
        {"a play larger than a game keeps",
         [](ScoreLedger& s) { s.add(10, std::string(score_ledger::kMaxPlayBytes + 1, 'x')); },
         10,
         {}},
        {"a new game",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.startNewGame();
             s.add(20, playOf(4));
         },
         20,
         {4}},
        {"a finished submit",
         [](ScoreLedger& s) {
             s.add(10, playOf(1));
             s.beginSubmit();
             s.finishSubmit();
         },
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreLedger scores;
        c.steps(scores);
        EXPECT_EQ(scores.total(), c.total);
        EXPECT_EQ(levelsSent(scores), c.levels);
    }
}

}  // namespace
