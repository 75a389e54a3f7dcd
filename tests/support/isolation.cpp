// Before any test runs: no game test may reach a service that the test did not start itself. A player's own
// service on the default port must never hear from a test run, however the test program is started (by
// CTest, by hand, from a debugger, with or without the test command's environment).
#include "support/isolation.h"

#include <cstdlib>

namespace {

[[maybe_unused]] const bool kIsolated = [] {
    // Tests that need a service start their own and point the game at it in code.
    ::setenv("GEMFALL_SERVICE_URL", "http://127.0.0.1:9", 1);  // the discard port: nothing listens
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    return true;
}();

}  // namespace

namespace testing_support {

ServiceUrlForScope::ServiceUrlForScope(const char* url) {
    if (const char* was = std::getenv("GEMFALL_SERVICE_URL")) before_ = was;
    if (url)
        ::setenv("GEMFALL_SERVICE_URL", url, 1);
    else
        ::unsetenv("GEMFALL_SERVICE_URL");
}

ServiceUrlForScope::~ServiceUrlForScope() {
    if (before_)
        ::setenv("GEMFALL_SERVICE_URL", before_->c_str(), 1);
    else
        ::unsetenv("GEMFALL_SERVICE_URL");
}

}  // namespace testing_support
