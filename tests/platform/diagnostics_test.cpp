// Diagnostics and what the libraries below the game print show only when GEMFALL_DEBUG asks for them.
#include "platform/diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(Diagnostics, ShowOnlyWhenAskedFor) {
    const char* before = std::getenv("GEMFALL_DEBUG");
    // Copied because the setenv and unsetenv calls below may invalidate the string getenv
    // returned; afterwards `before` serves only as a null test.
    const std::string saved = before ? before : "";
    const struct {
        const char* debug;  // null: not set
        bool shown;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug ? c.debug : "(not set)");
        if (c.debug)
            setenv("GEMFALL_DEBUG", c.debug, 1);
        else
            unsetenv("GEMFALL_DEBUG");
        testing::internal::CaptureStderr();
        platform::diagnostic("diagnostic %d", 1);
        {
            // The inner block ends this object's life before the "real problem" line, which has to
            // appear in every case.
            const platform::QuietLibraries quiet;
            const char library[] = "a library's own line\n";
            // Writes to the descriptor itself, bypassing stdio. The full count, 21 bytes without
            // the terminating null, is expected even when the line is to stay hidden.
            EXPECT_EQ(write(STDERR_FILENO, library, sizeof library - 1), ssize_t(sizeof library - 1));
        }
        std::fprintf(stderr, "a real problem\n");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::diagnosticsOn(), c.shown);
        EXPECT_EQ(printed,
                  c.shown ? "diagnostic 1\na library's own line\na real problem\n" : "a real problem\n");
    }
    // An unset variable is unset again, not left as an empty string.
    if (before)
        setenv("GEMFALL_DEBUG", saved.c_str(), 1);
    else
        unsetenv("GEMFALL_DEBUG");
}

}  // namespace
