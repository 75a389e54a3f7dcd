// The kept plays.
#include "game/replay_store.h"

namespace replay_store {

void keep(const replay::Recording&) {}
std::vector<replay::Recording> recent() { return {}; }
std::optional<replay::Recording> best(int, int) { return std::nullopt; }

}  // namespace replay_store
