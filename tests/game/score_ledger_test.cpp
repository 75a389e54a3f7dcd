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

// The play of a level whose keys went down and up on every frame for half an hour: a file of over 100 KiB,
// more than the plays kept on disk may take.
std::string longPlayOf(int level) {
    replay::Recording r;
    r.level = static_cast<uint16_t>(level);
    for (uint32_t frame = 0; frame < 108000; ++frame)
        r.inputs.push_back({frame, frame % 2 ? replay::InputKind::KeyUp : replay::InputKind::KeyDown});
    r.outcome = replay::Outcome{10 * level, false, 0, 108000, 0};
    std::string file = replay_file::encode(r);
    EXPECT_GT(file.size(), 100u * 1024);
    return file;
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
        {"a play larger than any replay file",
         [](ScoreLedger& s) { s.add(10, std::string(replay_file::kMaxBytes + 1, 'x')); },
         10,
         {}},
        {"a play too long to be kept among the plays on disk, sent all the same",
         [](ScoreLedger& s) { s.add(10, longPlayOf(2)); },
         10,
         {2}},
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
