// Plays a recorded level play again headless, as fast as the machine can, and tells what the replay did:
// the score check of `gemfall-replay verify`, of the tests and of the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/replay.h"

namespace replay_check {

// Play frames a replay may run past the recorded end (or, without a recorded end, past the last input)
// before it is judged never to end: ten seconds, three times what the game over curtain and the win's
// pauses take before the result would show.
inline constexpr uint32_t kFramesPastTheEnd = 10 * 60;

// What the replay did: `replayed` is the recording the watched play made of itself, its outcome the
// replayed one, none when the play did not end within the bound. `error` says why nothing was played
// (no such level, other rules, a runtime already running); then `replayed` is empty.
struct Check {
    std::optional<replay::Recording> replayed;
    std::string error;
};

// A folder of its own in the temporary folder, removed with everything in it when this goes; empty path
// when none could be made. A replay's documents folder: a replay has no player whose records it reads.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Reads and decodes a replay file ("-": standard input), reading no further than one byte past the largest
// replay so that a device, a huge file or an endless stream is refused without being read whole. None, with the reason in `error`, when the
// file cannot be read or is no replay; `bytes` gets the file's size when it is given.
std::optional<replay::Recording> readFile(const std::string& path, std::string& error,
                                          size_t* bytes = nullptr);

// Plays `recording` in the real play controller on a fresh headless runtime of its own: no window, no
// sound, no network, a documents folder of its own that is gone afterwards. No other runtime may be
// current while it runs.
Check play(const replay::Recording& recording);

// The names of the outcome's fields that differ ("score", "won", "jewels", "frames", "board"); every one
// of them when either side has no outcome. Empty: the replay reached the recorded outcome.
std::vector<std::string> differences(const std::optional<replay::Outcome>& recorded,
                                     const std::optional<replay::Outcome>& replayed);

}  // namespace replay_check
