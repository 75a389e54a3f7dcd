// The replay file: a recording in a compact, versioned binary form (docs/replay-format.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/replay.h"

namespace replay_file {

// The first bytes of every replay file, and the one layout this reader knows.
inline constexpr std::string_view kMagic = "GFRP";
inline constexpr uint8_t kFormatVersion = 1;

// Files larger than this are refused unread.
inline constexpr size_t kMaxBytes = 256 * 1024;
// A play longer than a day of play frames, or with more inputs than this, is no play of ours.
inline constexpr uint32_t kMaxFrames = 24 * 60 * 60 * 60;
inline constexpr uint32_t kMaxInputs = 200'000;

// The file's bytes, or an empty string (with the reason in `error`) for a recording the file cannot hold:
// a world or level outside 1..255, a negative score, inputs out of frame order or past the recorded end,
// more than the caps, or bytes beyond kMaxBytes. Only the fields an input's kind uses are written: a key
// input's positions and a touch's key read back as their defaults.
std::string encode(const replay::Recording& recording, std::string* error = nullptr);
// The recording, or none with a one-line reason in `error` (malformed, oversized, unknown version, inputs
// out of order or past the recorded end). A file it accepts encodes back to the very same bytes.
std::optional<replay::Recording> decode(std::string_view bytes, std::string* error = nullptr);

// ---- the plays bundle: the replay files of one game's plays, in the order played, as sent to the
// service with a score and fetched back to be watched ----
inline constexpr std::string_view kBundleMagic = "GFPB";
inline constexpr uint8_t kBundleVersion = 1;
inline constexpr size_t kMaxBundlePlays = 128;
inline constexpr size_t kMaxBundleBytes = 4 * 1024 * 1024;

// The bundle's bytes, or an empty string (with the reason in `error`) for no plays, more than
// kMaxBundlePlays, a play that is empty or larger than kMaxBytes, or a bundle past kMaxBundleBytes. The
// plays are taken as they are: each should be a replay file.
std::string encodeBundle(const std::vector<std::string>& replayFiles, std::string* error = nullptr);
// The recordings of a bundle in order, or none with a one-line reason in `error`: the wrong magic or
// version, a count or a length out of range, a play cut short or that is no replay file this reader
// takes, bytes after the last play, or a bundle past kMaxBundleBytes.
std::optional<std::vector<replay::Recording>> decodeBundle(std::string_view bytes,
                                                           std::string* error = nullptr);

}  // namespace replay_file
