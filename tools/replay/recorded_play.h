// Level plays recorded live, each on a headless runtime of its own, for the tests and the benchmarks of
// the replay: the greedy player at the mapped keys, or a hand of touch gestures on the play.
#pragma once

#include <cstdint>

#include "game/replay.h"

namespace recorded_play {

enum class Hands { Keys, Touches };

// The special moments the play went through, so that a test can tell its play covered them.
struct Seen {
    bool wildcard = false;    // a wildcard (explosive) jewel stood on the board
    bool colourBomb = false;  // a colour bomb stood on the board
    bool lightning = false;   // the clearing column fell (the level's target was reached)
};

struct Play {
    replay::Recording recording;  // with its outcome, unless the play did not end in an hour of play
    Seen seen;
};

// Plays level `level` of world `world` live from the start until the result would show. `deviceSeed`
// starts the device's random stream, from which a play draws its own seed.
Play record(int world, int level, uint32_t deviceSeed, Hands hands = Hands::Keys);

}  // namespace recorded_play
