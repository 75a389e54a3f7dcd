// A level play with no input at all, as the game really plays it out: a genuine recording for tests that
// need one with a true outcome, made headless before the test's own runtime exists.
#pragma once

#include <gtest/gtest.h>

#include "game/replay.h"
#include "replay/replay_check.h"

namespace testing_support {

// The play of `level` of world 1 from `seed`, ending when the board fills up. The end it is first given
// only bounds the replay that finds its true outcome. No runtime may be current.
inline replay::Recording idlePlay(int level, uint32_t seed) {
    replay::Recording r;
    r.level = static_cast<uint16_t>(level);
    r.seed = seed;
    r.startedAt = 1'798'675'200 + level;
    r.outcome = replay::Outcome{.frames = 20 * 60 * 60};
    replay_check::Check played = replay_check::play(r);
    EXPECT_TRUE(played.replayed && played.replayed->outcome) << played.error;
    return played.replayed.value_or(r);
}

}  // namespace testing_support
