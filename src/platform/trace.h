// A running account of what the game does, for checks that watch a real window from outside: one line per
// happening ("scene menu", "owners menu > dialogs::MessageDialog", ...), appended to the file
// that the environment variable GEMFALL_TRACE names. Nothing is written when it is unset.
#pragma once

#include <string>

namespace platform::trace {

bool isOn();
// Appends the line, stamped with the run's time in ms, and flushes it so a watcher sees it at once.
void line(const std::string& text);

}  // namespace platform::trace
