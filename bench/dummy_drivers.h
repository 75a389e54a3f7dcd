// Benchmarks that open SDL's video or audio never need a display or a sound card: they use SDL's dummy
// drivers unless the caller chose others.
#pragma once

#include <cstdlib>

namespace bench_support {

inline const bool kDummyDrivers = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace bench_support
