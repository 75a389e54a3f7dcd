// Uniform numbers derived from the raw 32-bit output, so they do not depend on the standard library.
#include "platform/random.h"

#include <utility>

namespace platform {

double Random::next() {
    uint32_t a = engine_() >> 5;  // 27 bits
    uint32_t b = engine_() >> 6;  // 26 bits
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int Random::integer(int lo, int hi) {
    if (lo > hi) std::swap(lo, hi);
    uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;  // 1 .. 2^32
    uint64_t r = engine_();
    if (range < (uint64_t{1} << 32)) {
        // Reject the top values that would make the low results more likely than the others.
        const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
        while (r >= limit) r = engine_();
        r %= range;
    }
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(r));
}

}  // namespace platform
