// The board lab's cases: one JSON case line in, one JSON result line out.
#pragma once

#include <string>

namespace lab {

// Runs one case and gives its result as one line of JSON (no newline): a search pass, a landing through the
// real controller, or {"error":"..."} for a line that is not a valid case. Never throws; every case runs on
// a runtime of its own, so no case sees another's state.
std::string runCase(const std::string& line);

}  // namespace lab
