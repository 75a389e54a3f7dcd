// The kept plays in the documents folder: the last plays, newest first, and the best play of each level.
#pragma once

#include <optional>
#include <vector>

#include "game/replay.h"

namespace replay_store {

inline constexpr size_t kRecentCount = 20;

// Keeps a finished play (one with an outcome): among the recent plays, and as its level's best when it
// beats the one kept. Saved atomically; a failed save leaves the kept plays as they were.
void keep(const replay::Recording& play);
// The recent plays, newest first; unreadable files are skipped.
std::vector<replay::Recording> recent();
// The best kept play of a level, if any.
std::optional<replay::Recording> best(int world, int level);

}  // namespace replay_store
