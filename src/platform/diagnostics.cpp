/*
 * Gates diagnostic lines on an environment variable, read anew at each call, and silences stderr
 * for a QuietLibraries object's lifetime by pointing its descriptor at /dev/null.
 */
#include "platform/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool diagnosticsOn() {
    const char* value = std::getenv("GEMFALL_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

void diagnostic(const char* format, ...) {
    if (!diagnosticsOn()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

QuietLibraries::QuietLibraries() {
    if (diagnosticsOn()) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    std::fflush(stderr);
    savedStderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    // Redirects only once a copy exists, since the destructor could not otherwise bring the
    // terminal back.
    if (savedStderr_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
}

QuietLibraries::~QuietLibraries() {
    // Still -1 if diagnostics were on or a descriptor could not be had: nothing to restore.
    if (savedStderr_ < 0) return;
    std::fflush(stderr);
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
}

}  // namespace platform
