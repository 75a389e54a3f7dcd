// The table of jewel kinds.
#include "game/jewel_kind.h"

#include <array>
#include <cstddef>

#include "game/rules.h"

namespace jewel_kind {

namespace {

// The colour's number serves as value, frame and break colour at once: colour 3 stands still on
// frame 3 of "anim" and breaks in break colour 3.
Kind colour(int c) {
    return Kind{.value = c, .sequence = "anim", .frame = c, .breakColour = c, .isColour = true};
}

// of() uses the value as the index, so each entry must stand at the place of its own value.
const std::array<Kind, kCount> kKinds = {
    Kind{.value = 0},
    colour(1),
    colour(2),
    colour(3),
    colour(4),
    colour(5),
    Kind{.value = rules::kClearingJewel, .sequence = "clear", .frame = 1, .breakColour = 6},
    Kind{.value = rules::kSpecialJewel,
         .sequence = "special",
         .landing = Landing::colourBomb,
         .madeByChain = rules::kJewelsForSpecial},
    Kind{.value = rules::kExplosiveJewel,
         .sequence = "explosion",
         .explodes = true,
         .wildcard = true,
         .madeByChain = rules::kJewelsForExplosive},
};

}  // namespace

bool isKind(int value) {
    return value >= 0 && value < kCount;
}

const Kind& of(int value) {
    return kKinds[isKind(value) ? static_cast<size_t>(value) : 0];
}

bool isColour(int value) {
    return of(value).isColour;
}

// Takes the highest threshold that `carried` reaches, whatever the order of the table; the test
// for above zero keeps out kinds that no pass makes. Where two thresholds are equal, the earlier
// entry wins.
int madeByChain(int carried) {
    const Kind* best = nullptr;
    for (const Kind& k : kKinds)
        if (k.madeByChain > 0 && carried >= k.madeByChain && (!best || k.madeByChain > best->madeByChain))
            best = &k;
    return best ? best->value : 0;
}

}  // namespace jewel_kind
