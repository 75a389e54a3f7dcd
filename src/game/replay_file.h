// The replay file: a recording in a compact, versioned binary form (docs/replay-format.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/replay.h"

namespace replay_file {

// Files larger than this are refused unread.
inline constexpr size_t kMaxBytes = 256 * 1024;

std::string encode(const replay::Recording& recording);
// The recording, or none with the reason in `error` (malformed, oversized, unknown version, inputs out of
// order or past the recorded end).
std::optional<replay::Recording> decode(std::string_view bytes, std::string* error = nullptr);

}  // namespace replay_file
