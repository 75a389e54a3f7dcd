// The plays bundle that proves a score: its form, its digests, and whether the replayed plays make one game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verifier.h"

namespace service {

inline constexpr size_t kMaxBundleBytes = 4194304;
inline constexpr size_t kMaxPlays = 128;
inline constexpr size_t kMaxPlayBytes = 262144;

// A bundle as sent, with where each play lies in it. `id` names it in the lists and in replays.php.
struct Plays {
    std::string bundle;
    std::vector<std::pair<size_t, size_t>> spans;  // offset and length of each replay file
    std::string id;                                // the first 32 hex digits of the bundle's SHA-256
    std::vector<std::string> digests;              // each play's SHA-256, 64 hex digits
    std::string_view play(size_t i) const { return std::string_view(bundle).substr(spans[i].first, spans[i].second); }
};

// Reads the bundle's form; nothing, and why in `why`, when it is not a bundle.
std::optional<Plays> readPlays(std::string bundle, std::string& why);

std::string sha256Hex(std::string_view bytes);

// Whether the verdicts, in the order played, are one game whose scores add up to `score`: every play but
// the last won, each after the first the next level, their start times never going back. Empty when they
// are; else why not.
std::string gameFault(const std::vector<PlayVerdict>& verdicts, int64_t score);

// Why one play's verdict does not prove it, or empty on a match.
std::string verdictFault(const PlayVerdict& verdict, size_t index);

}  // namespace service
