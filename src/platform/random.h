// The game's seedable pseudo-random generator, the same sequence for a seed on every platform.
#pragma once

#include <cstdint>
#include <random>

namespace platform {

class Random {
  public:
    Random() = default;  // the Mersenne Twister's standard seed until the game seeds it
    explicit Random(uint32_t s) { seed(s); }

    void seed(uint32_t s) { engine_.seed(s); }
    // Uniform in [0, 1), with 53 random bits.
    double next();
    // Uniform in [lo, hi], both ends included; the bounds may come in either order.
    int integer(int lo, int hi);
    // Uniform in 1..n (for n < 1, between n and 1).
    int integer(int n) { return integer(1, n); }

  private:
    // mt19937's output is fixed by the standard; the distributions built on it are not, so they are
    // derived from the raw output here.
    std::mt19937 engine_;
};

}  // namespace platform
