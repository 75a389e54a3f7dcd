// The kept plays in the documents folder: the last plays, newest first, and the best play of each level.
// They live in replays/ as replay files (docs/replay-format.md, "The kept plays"): recent-NNNNNN.gfr,
// numbered in the order they were kept, and best-W-L.gfr for each level. A play whose file would pass
// kMaxFileBytes is not kept, so the folder holds at most (kRecentCount + the catalogue's levels) files of
// that size: under 10 MiB for 128 levels, where a typical play takes a few kilobytes.
#pragma once

#include <optional>
#include <vector>

#include "game/replay.h"

namespace replay_store {

inline constexpr size_t kRecentCount = 20;
inline constexpr const char* kFolder = "replays";
// An hour of the busiest play; a level ends long before.
inline constexpr size_t kMaxFileBytes = 64 * 1024;

// Keeps a finished play (one with an outcome, of a level in the catalogue): among the recent plays, and
// as its level's best when it beats the one kept. A win beats a loss, then the higher score wins, and on a
// tie the older play stays; a kept best that cannot be read, or that was played under other rules, is
// replaced. Saved atomically; a failed save leaves the kept plays as they were.
void keep(const replay::Recording& play);
// The recent plays, newest first; unreadable files are skipped.
std::vector<replay::Recording> recent();
// The best kept play of a level, if any.
std::optional<replay::Recording> best(int world, int level);

}  // namespace replay_store
