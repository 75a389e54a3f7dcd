// The kept plays on a real documents folder: the recent ones newest first, the best of each level, files
// that are not ours or cannot be read, and saves that fail.
#include "game/replay_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>

#include "game/replay_file.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using replay::Outcome;
using replay::Recording;

Recording play(uint32_t seed, bool won = true, int64_t score = 100, uint16_t world = 1, uint16_t level = 1) {
    Recording r;
    r.world = world;
    r.level = level;
    r.seed = seed;
    replay::Input drop;
    drop.frame = 30;
    drop.kind = replay::InputKind::KeyDown;
    drop.key = replay::Key::Drop;
    r.inputs = {drop};
    r.outcome = Outcome{score, won, 12, 900, seed * 31ULL};
    return r;
}

std::vector<uint32_t> seeds(const std::vector<Recording>& plays) {
    std::vector<uint32_t> out;
    for (const Recording& r : plays) out.push_back(r.seed);
    return out;
}

class ReplayStoreTest : public ::testing::Test {
  protected:
    fs::path folder() const { return h.docs() / replay_store::kFolder; }
    void write(const std::string& leaf, const std::string& bytes) {
        fs::create_directories(folder());
        std::ofstream(folder() / leaf, std::ios::binary) << bytes;
    }
    std::vector<std::string> leaves() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    testing_support::Harness h;
};

TEST_F(ReplayStoreTest, TheLastTwentyPlaysAreKeptNewestFirst) {
    EXPECT_TRUE(replay_store::recent().empty());
    for (uint32_t seed = 1; seed <= 25; ++seed) replay_store::keep(play(seed));
    std::vector<uint32_t> newestFirst;
    for (uint32_t seed = 25; seed > 5; --seed) newestFirst.push_back(seed);
    EXPECT_EQ(seeds(replay_store::recent()), newestFirst);
    EXPECT_EQ(replay_store::recent().front(), play(25));
    const auto names = leaves();
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](const auto& n) { return n.starts_with("recent-"); }),
        20);
    EXPECT_EQ(names.front(), "best-1-1.gfr");
    EXPECT_EQ(names.back(), "recent-000025.gfr");
}

TEST_F(ReplayStoreTest, EachLevelKeepsItsBestPlay) {
    struct Step {
        Recording play;
        uint32_t bestSeed;  // the seed of level 1-1's best after it
    } steps[] = {
        {play(1, false, 500), 1},       {play(2, false, 300), 1},  // a lower loss
        {play(3, true, 100), 3},                                   // a win beats any loss
        {play(4, false, 9000), 3},                                 // a loss never beats a win
        {play(5, true, 100), 3},                                   // a tie: the older stays
        {play(6, true, 101), 6},                                   // a higher win
        {play(7, true, 9999, 1, 2), 6},                            // another level
    };
    for (const Step& s : steps) {
        replay_store::keep(s.play);
        ASSERT_TRUE(replay_store::best(1, 1));
        EXPECT_EQ(replay_store::best(1, 1)->seed, s.bestSeed) << "after play " << s.play.seed;
    }
    EXPECT_EQ(replay_store::best(1, 2), play(7, true, 9999, 1, 2));
    EXPECT_EQ(replay_store::best(1, 3), std::nullopt);
    EXPECT_EQ(replay_store::best(0, 1), std::nullopt);

    // A best played under other rules can no longer be watched faithfully: any new play takes its place.
    Recording newRules = play(8, false, 1);
    newRules.rulesVersion = replay::kRulesVersion + 1;
    replay_store::keep(newRules);
    EXPECT_EQ(replay_store::best(1, 1)->seed, 8u);
}

TEST_F(ReplayStoreTest, PlaysThatCannotBeKeptAreNot) {
    Recording unfinished = play(1);
    unfinished.outcome.reset();
    Recording noSuchLevel = play(2, true, 100, 9, 1);
    Recording tooLarge = play(3);
    tooLarge.inputs.assign(replay_store::kMaxFileBytes, tooLarge.inputs[0]);
    for (const Recording& r : {unfinished, noSuchLevel, tooLarge}) replay_store::keep(r);
    EXPECT_TRUE(replay_store::recent().empty());
    EXPECT_EQ(replay_store::best(9, 1), std::nullopt);
}

TEST_F(ReplayStoreTest, FilesThatAreNotOursOrCannotBeReadAreSkippedAndLeftAlone) {
    replay_store::keep(play(1));
    write("recent-000002.gfr", "not a replay");
    write("recent-000003.gfr", replay_file::encode(play(3)));
    write("recent-12.gfr.bak", "a copy the player made");
    write("notes.txt", "the player's");
    fs::create_directories(folder() / "recent-000004.gfr");
    write("best-1-1.gfr",
          replay_file::encode(play(9, true, 100, 2, 5)));  // another level's play under this name
    EXPECT_EQ(seeds(replay_store::recent()), (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(replay_store::best(1, 1), std::nullopt);

    replay_store::keep(play(5, false, 1));
    EXPECT_EQ(seeds(replay_store::recent()), (std::vector<uint32_t>{5, 3, 1}));
    EXPECT_EQ(replay_store::best(1, 1)->seed, 5u);  // ours by name and unreadable as a best: replaced
    EXPECT_EQ(testing_support::fileContents(folder() / "recent-000002.gfr"), "not a replay");
    EXPECT_EQ(testing_support::fileContents(folder() / "notes.txt"), "the player's");
    EXPECT_EQ(testing_support::fileContents(folder() / "recent-12.gfr.bak"), "a copy the player made");
    EXPECT_TRUE(fs::is_directory(folder() / "recent-000004.gfr"));
}

TEST_F(ReplayStoreTest, WhatAKilledSaveLeftIsRemovedAtTheNextKeep) {
    write(".recent-000001.gfr.tmp-a1B2c3", "half a file");
    write(".notes.txt.tmp-a1B2c3", "not ours");
    replay_store::keep(play(1));
    EXPECT_EQ(leaves(),
              (std::vector<std::string>{".notes.txt.tmp-a1B2c3", "best-1-1.gfr", "recent-000001.gfr"}));
}

TEST_F(ReplayStoreTest, TheNumbersStartAgainWhenTheyRunOut) {
    write("recent-999999998.gfr", replay_file::encode(play(1)));
    write("recent-999999999.gfr", replay_file::encode(play(2)));
    replay_store::keep(play(3));
    EXPECT_EQ(seeds(replay_store::recent()), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(leaves(), (std::vector<std::string>{"best-1-1.gfr", "recent-000001.gfr", "recent-000002.gfr",
                                                  "recent-000003.gfr"}));
}

// Two names for one number (a file copied in as recent-1.gfr beside recent-000001.gfr): numbering again
// must not rename one onto the other.
TEST_F(ReplayStoreTest, NumberingAgainNeverWritesOverAKeptPlay) {
    write("recent-000001.gfr", replay_file::encode(play(1)));
    write("recent-1.gfr", replay_file::encode(play(5)));
    write("recent-999999999.gfr", replay_file::encode(play(2)));
    replay_store::keep(play(3));
    std::vector<uint32_t> kept = seeds(replay_store::recent());
    std::sort(kept.begin(), kept.end());
    const std::vector<uint32_t> copied{1, 5};
    EXPECT_TRUE(std::includes(kept.begin(), kept.end(), copied.begin(), copied.end()))
        << ::testing::PrintToString(kept);
}

TEST_F(ReplayStoreTest, AFailedSaveKeepsWhatWasThere) {
    replay_store::keep(play(1, false, 50));
    const auto before = leaves();
    const std::string bestBefore = testing_support::fileContents(folder() / "best-1-1.gfr");

    // No file may grow past 16 bytes: each save fails after its temporary file is begun.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (uint32_t seed = 2; seed <= 25; ++seed) replay_store::keep(play(seed, true, 1000));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(leaves(), before);
    EXPECT_EQ(seeds(replay_store::recent()), std::vector<uint32_t>{1});
    EXPECT_EQ(testing_support::fileContents(folder() / "best-1-1.gfr"), bestBefore);

    // Nor does a folder the game may not write to lose anything.
    if (::geteuid() != 0) {
        fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec);
        replay_store::keep(play(26, true, 1000));
        fs::permissions(folder(), fs::perms::owner_all);
        EXPECT_EQ(leaves(), before);
    }
}

}  // namespace
