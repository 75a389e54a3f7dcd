// The headless replay over arbitrary input streams, including ones no reader would pass (touches far off
// the play, keys held for ever, thousands of inputs on one frame): it never crashes or hangs, it stops at
// its bound, and the same recording always plays the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "replay/replay_check.h"

namespace {

// Two bytes of level, four of seed, then seven bytes an input: the frame's step from the one before, the
// kind, the key, and the position as two 16-bit numbers (the start is where the touch is).
replay::Recording recordingOf(const uint8_t* data, size_t size) {
    replay::Recording r;
    if (size < 6) return r;
    r.world = static_cast<uint16_t>(1 + data[0] % 4);
    r.level = static_cast<uint16_t>(1 + data[1] % 32);
    std::memcpy(&r.seed, data + 2, sizeof r.seed);
    uint32_t frame = 0;
    for (size_t at = 6; at + 7 <= size; at += 7) {
        const uint8_t* in = data + at;
        frame += in[0];
        replay::Input input;
        input.frame = frame;
        input.kind = static_cast<replay::InputKind>(in[1] % 6);
        input.key = static_cast<replay::Key>(in[2] % 6);
        std::memcpy(&input.x, in + 3, 2);
        std::memcpy(&input.y, in + 5, 2);
        input.xStart = input.x;
        input.yStart = input.y;
        r.inputs.push_back(input);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const replay::Recording recording = recordingOf(data, size);
    const replay_check::Check first = replay_check::play(recording);
    if (!first.replayed) fuzz_support::fail("a recording of a level in the catalogue was not played");
    if (first.replayed->inputs.size() > recording.inputs.size())
        fuzz_support::fail("inputs that were never given");
    const uint32_t bound =
        (recording.inputs.empty() ? 0 : recording.inputs.back().frame) + replay_check::kFramesPastTheEnd;
    if (first.replayed->outcome && first.replayed->outcome->frames > bound)
        fuzz_support::fail("a play past its bound");
    const replay_check::Check second = replay_check::play(recording);
    if (!second.replayed || *second.replayed != *first.replayed)
        fuzz_support::fail("the same recording played twice went two ways");
    return 0;
}
