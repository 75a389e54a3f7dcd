// The level catalogue's shape and values, and the rules for stars, records, unlocking, next and the level
// select's start position.
#include "game/level_catalogue.h"

#include <gtest/gtest.h>

#include "app/sounds.h"
#include "game/saved_state.h"
#include "support/game_harness.h"

namespace {

using level_catalogue::find;
using level_catalogue::worlds;

// Walks the worlds in order with state that outlives each one, so numbering and difficulty are
// checked across world borders as well as inside a world.
TEST(LevelCatalogue, HoldsTheFixedLevelsAndASmoothClimbToTheLast) {
    ASSERT_GE(worlds().size(), 1u);
    EXPECT_GE(worlds()[0].levels.size(), 17u);
    EXPECT_EQ(worlds()[0].starsToOpen, 30);
    EXPECT_EQ(level_catalogue::totalLevels(), 128);

    // The id keeps counting through the worlds without a gap, while idWorld and idLevel start from
    // 1. previous is likewise kept from one world to the next, so a world's first level is
    // compared with the last level before it.
    int id = 0;
    const level_catalogue::Level* previous = nullptr;
    std::vector<int> shape;
    for (size_t w = 0; w < worlds().size(); ++w) {
        shape.push_back(static_cast<int>(worlds()[w].levels.size()));
        if (w > 0) {
            EXPECT_GT(worlds()[w].starsToOpen, worlds()[w - 1].starsToOpen) << "world " << w + 1;
        }
        for (size_t l = 0; l < worlds()[w].levels.size(); ++l) {
            const auto& lv = worlds()[w].levels[l];
            SCOPED_TRACE("level id " + std::to_string(lv.id));
            EXPECT_EQ(lv.id, ++id);
            EXPECT_EQ(lv.idWorld, static_cast<int>(w + 1));
            EXPECT_EQ(lv.idLevel, static_cast<int>(l + 1));
            // Comparing addresses shows that find hands back the catalogue's own element and not a
            // copy.
            EXPECT_EQ(find(lv.idWorld, lv.idLevel), &lv);
            EXPECT_LT(lv.starScores[0], lv.starScores[1]);
            EXPECT_LT(lv.starScores[1], lv.starScores[2]);
            // Integer arithmetic from the id: level 17 has target 35 + 85 = 120 and thresholds
            // 288, 408 and 528. Level 1 has target 40 and thresholds 69, 136 and 176; its first is
            // the exception, since 40 * 24 / 10 would give 96.
            if (lv.id <= 17) {
                EXPECT_EQ(lv.target, 35 + 5 * lv.id);
                EXPECT_EQ(lv.starScores[1], lv.target * 34 / 10);
                EXPECT_EQ(lv.starScores[2], lv.target * 44 / 10);
                EXPECT_EQ(lv.starScores[0], lv.id == 1 ? 69 : lv.target * 24 / 10);
            }
            // The very first level has nothing to compare with. After it the target may stay level
            // or rise by at most 5.
            if (previous) {
                EXPECT_GE(lv.target, previous->target);
                EXPECT_LE(lv.target - previous->target, 5) << "no jump in difficulty";
            }
            previous = &lv;
        }
    }
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->target, 225);
    // The last level keeps the same ratios: 225 times 2.4, 3.4 and 4.4.
    EXPECT_EQ(previous->starScores, (std::array<int64_t, 3>{540, 765, 990}));
    EXPECT_EQ(level_catalogue::shape(), shape);
    // Asked a second time, because a result that grew with each call would pass only the first
    // check.
    EXPECT_EQ(level_catalogue::shape(), shape);

    // Worlds and levels count from 1, so 0 and one past the end are the nearest misses on either
    // side.
    EXPECT_EQ(find(0, 1), nullptr);
    EXPECT_EQ(find(1, 0), nullptr);
    EXPECT_EQ(find(static_cast<int>(worlds().size()) + 1, 1), nullptr);
    EXPECT_EQ(find(1, shape[0] + 1), nullptr);
}

// A threshold belongs to the higher star count: on level 1, 68 points give no star and 69 give
// one. Scores beyond the third threshold stay at three stars.
TEST(LevelCatalogue, StarsCountFromEachThresholdItself) {
    const level_catalogue::Level& first = *find(1, 1);
    const level_catalogue::Level& seventeenth = *find(1, 17);
    const struct {
        const level_catalogue::Level& level;
        int64_t score;
        int stars;
    } cases[] = {
        {first, 0, 0},         {first, 68, 0},        {first, 69, 1},        {first, 135, 1},
        {first, 136, 2},       {first, 175, 2},       {first, 176, 3},       {first, 100000, 3},
        {seventeenth, 287, 0}, {seventeenth, 288, 1}, {seventeenth, 408, 2}, {seventeenth, 528, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(level_catalogue::starsFor(c.level, c.score), c.stars)
            << "level " << c.level.id << " score " << c.score;
}

// The catalogue functions called below take no progress argument; they work on the harness's game
// state, which is reset before each test. The helpers take numbers from 1 and subtract 1 for the
// index.
struct ProgressTest : ::testing::Test {
    testing_support::GameHarness h;
    void SetUp() override { h.g().progress = saved_state::defaultProgress(); }
    level_catalogue::WorldProgress& world(int w) { return h.g().progress[w - 1]; }
    level_catalogue::LevelProgress& level(int w, int l) { return world(w).level[l - 1]; }
    // Gives every level of world w the same recorded stars.
    void fill(int w, int stars) {
        // The comma makes both assignments one statement, so both run for each record. The world's
        // own isActive is left alone.
        for (auto& rec : world(w).level) rec.star = stars, rec.isActive = true;
    }
    int lastOf(int w) const { return static_cast<int>(worlds()[w - 1].levels.size()); }
};

TEST_F(ProgressTest, AWinKeepsTheBestStarsAndScoreAndOpensTheNextLevel) {
    EXPECT_EQ(level_catalogue::recordWin(1, 1, 68), 0);
    EXPECT_EQ(level(1, 1).star, 0);
    EXPECT_EQ(level(1, 1).score, 68);
    EXPECT_EQ(level(1, 2).isActive, true) << "a win without a star still opens the next level";
    EXPECT_EQ(level(1, 3).isActive, false);

    // 150 lies between 136 and 176, hence two stars. The return value rates this win alone, not
    // the record.
    EXPECT_EQ(level_catalogue::recordWin(1, 1, 150), 2);
    EXPECT_EQ(level_catalogue::recordWin(1, 1, 120), 1);  // a weaker replay earns its own stars...
    EXPECT_EQ(level(1, 1).star, 2);                 // ...but the record stays
    EXPECT_EQ(level(1, 1).score, 150);
    EXPECT_EQ(h.g().TotalScores, 0);
}

TEST_F(ProgressTest, TheNextWorldOpensOnceTheStarSumReachesItsTarget) {
    const int need = worlds()[1].starsToOpen;
    ASSERT_LE(need, 3 * lastOf(1)) << "world 2 must be reachable from world 1 alone";
    // One star short before the win of an early level that brings exactly one star.
    fill(1, 0);
    // Spreads the stars from level 2 on, at most three each: 32 missing would become ten threes
    // and a two. Level 1 stays at zero so that its win adds a full star to the sum.
    int missing = need - 1;
    for (int l = 2; l <= lastOf(1) && missing > 0; ++l) {
        const int give = std::min(3, missing);
        level(1, l).star = give;
        missing -= give;
    }
    // Levels 2 onwards might not have room for all the stars, so the sum is confirmed before the
    // test relies on being exactly one short.
    ASSERT_EQ(level_catalogue::starSum(2), need - 1);
    EXPECT_FALSE(level_catalogue::openWorldIfEarned(2));
    EXPECT_EQ(world(2).isActive, false);

    // A score equal to the first threshold earns the one missing star. recordWin has to open the
    // world itself, as nothing here calls openWorldIfEarned again.
    level_catalogue::recordWin(1, 1, find(1, 1)->starScores[0]);
    EXPECT_EQ(world(2).isActive, true);
    EXPECT_EQ(level(2, 1).isActive, true);
    EXPECT_EQ(level(2, 2).isActive, false);
    EXPECT_EQ(world(3).isActive, false) << "only the next world is examined";
}

TEST_F(ProgressTest, NextLevelFollowsTheWorldThenTheUnlockedNextWorld) {
    using P = std::optional<level_catalogue::Position>;
    // Two empty positions are equal. The presence check comes first, so b is dereferenced only
    // when both hold a value.
    auto same = [](P a, P b) {
        return a.has_value() == b.has_value() && (!a || (a->world == b->world && a->level == b->level));
    };
    EXPECT_TRUE(same(level_catalogue::nextLevel(1, 1), level_catalogue::Position{1, 2}));
    EXPECT_TRUE(same(level_catalogue::nextLevel(1, lastOf(1)), std::nullopt))
        << "world 2 locked: to the level select";

    // Stars recorded in world 2 itself count towards it.
    fill(1, 1);
    // fill does not activate world 2, so nextLevel has to go by the star sum to lead there.
    fill(2, 1);
    ASSERT_GE(level_catalogue::starSum(2), worlds()[1].starsToOpen);
    EXPECT_TRUE(same(level_catalogue::nextLevel(1, lastOf(1)), level_catalogue::Position{2, 1}));

    const int lastWorld = static_cast<int>(worlds().size());
    EXPECT_TRUE(level_catalogue::isLastLevel(lastWorld, lastOf(lastWorld)));
    EXPECT_FALSE(level_catalogue::isLastLevel(1, lastOf(1)));
    EXPECT_TRUE(same(level_catalogue::nextLevel(lastWorld, lastOf(lastWorld)), std::nullopt));
    const auto before = h.g().progress;
    // A score of 0 can raise neither stars nor score on record, so a difference from the copy
    // would point to an unlock.
    level_catalogue::recordWin(lastWorld, lastOf(lastWorld), 0);
    EXPECT_EQ(h.g().progress, before) << "the last level opens nothing";
}

TEST_F(ProgressTest, TheLevelSelectStartsAtTheEndOfTheUnbrokenRuns) {
    // An empty world or level is found by scanning; a given one is used as it is, even world 3,
    // which is closed here. The pages fit eight levels each: level 8 is on page 1, 9 on page 2 and
    // 17 on page 3.
    const struct {
        std::optional<int> world, level;
        level_catalogue::StartPosition expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {2, 10, 2}},  // world 3 closed stops the scan before open world 4
        {3, std::nullopt, {3, 1, 1}},
        {1, 17, {1, 17, 3}},
        {std::nullopt, 8, {2, 8, 1}},
        {std::nullopt, 9, {2, 9, 2}},
    };
    world(2).isActive = true;
    world(4).isActive = true;
    for (int l = 1; l <= 10; ++l) level(2, l).isActive = true;
    // Level 11 stays closed, so the run ends at 10 although 12 is open.
    level(2, 12).isActive = true;
    for (const auto& c : cases) {
        h.g().World = c.world;
        h.g().Level = c.level;
        const auto p = level_catalogue::startPosition();
        EXPECT_EQ(p.world, c.expected.world);
        EXPECT_EQ(p.level, c.expected.level);
        EXPECT_EQ(p.page, c.expected.page);
    }
}

}  // namespace
