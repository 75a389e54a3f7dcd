// The replay file's encoder and reader.
#include "game/replay_file.h"

namespace replay_file {

std::string encode(const replay::Recording&) { return {}; }

std::optional<replay::Recording> decode(std::string_view, std::string* error) {
    if (error) *error = "not written yet";
    return std::nullopt;
}

}  // namespace replay_file
