// A recorded level play: the level, the seed of its jewels, the rules it was played under, every input
// that reached the play on the play's own frames, and how it ended. The same level, seed and inputs give
// the same play on any machine, so a recording can be watched and its score proven by playing it again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace replay {

// Bumped whenever a change to the play can alter where a recorded input leads: a recording made under
// another version cannot be played again faithfully.
inline constexpr uint32_t kRulesVersion = 1;

// What an input did. Keys are the play's own actions, after the player's mapping; Drop is the desktop's
// unmapped space bar. Touches are in the play's units (a cell is 70), rounded to whole units, so they land
// the same in any window.
enum class InputKind : uint8_t { KeyDown, KeyUp, TouchBegan, TouchMoved, TouchEnded, TouchCancelled };
enum class Key : uint8_t { Left, Right, Up, Down, Select, Drop };

struct Input {
    uint32_t frame = 0;  // play frames since the play began; pauses do not count
    InputKind kind = InputKind::KeyDown;
    Key key = Key::Left;        // key inputs only
    int16_t x = 0, y = 0;       // touches only: where the touch is now
    int16_t xStart = 0, yStart = 0;  // touches only: where it began
    bool operator==(const Input&) const = default;
};

struct Outcome {
    int64_t score = 0;           // the level's score
    bool won = false;            // the target was reached; otherwise the board filled up
    uint32_t jewelsCleared = 0;  // in this level play
    uint32_t frames = 0;         // play frames from the start to the level's end
    uint64_t boardDigest = 0;    // of the board's cells as the level ended (see boardDigest in the play)
    bool operator==(const Outcome&) const = default;
};

struct Recording {
    uint32_t rulesVersion = kRulesVersion;
    uint16_t world = 1, level = 1;
    uint32_t seed = 0;           // the play's own random stream starts from it
    int64_t startedAt = 0;       // wall-clock seconds since 1970, for lists only: nothing in the play reads it
    std::vector<Input> inputs;   // in frame order
    std::optional<Outcome> outcome;  // none until the play has ended
    bool operator==(const Recording&) const = default;
};

}  // namespace replay
