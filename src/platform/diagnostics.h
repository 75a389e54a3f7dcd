// What the game writes to the terminal. A real problem always prints one line (plain fprintf to stderr, as
// everywhere); diagnostics, which say what the game did for whoever looks into a fault, print only when the
// environment variable GEMFALL_DEBUG is set to anything but "" or "0".
#pragma once

namespace platform {

bool diagnosticsOn();

// One diagnostic line (printf-style; the line break is added), printed only when diagnostics are on.
void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, what libraries below the game write to the terminal themselves (ALSA lists every device it
// fails to open while SDL looks for one) goes nowhere, unless diagnostics are on. The game's own line about
// the outcome follows after it.
class QuietLibraries {
  public:
    QuietLibraries();
    ~QuietLibraries();
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

  private:
    int savedStderr_ = -1;
};

}  // namespace platform
