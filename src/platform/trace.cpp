// The trace file: opened once, on the first line, when GEMFALL_TRACE is set.
#include "platform/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform::trace {

namespace {

// Appends timestamped lines to a file that is opened on the first call and then held in a static
// for the rest of the run, so a failed open is reported once and not tried again.
std::FILE* file() {
    static std::FILE* f = [] {
        const char* path = std::getenv("GEMFALL_TRACE");
        if (!path || !*path) return static_cast<std::FILE*>(nullptr);
        std::FILE* opened = std::fopen(path, "a");
        if (!opened) std::fprintf(stderr, "%s: the trace cannot be written\n", path);
        return opened;
    }();
    return f;
}

}  // namespace

bool isOn() {
    return file() != nullptr;
}

void line(const std::string& text) {
    std::FILE* f = file();
    if (!f) return;
    // The clock starts with the first line written, which is therefore stamped 0.
    static const auto start = std::chrono::steady_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(f, "%lld %s\n", static_cast<long long>(ms), text.c_str());
    std::fflush(f);
}

}  // namespace platform::trace
