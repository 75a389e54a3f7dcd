// The service's clock and the windows of the three lists.
#include "clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

namespace service {

// Supplies the time and derives list windows and dates from it. The constructor only notes the
// test file's name; now() opens that file on each call, so a changed value shows at once, and an
// unreadable one falls back to the system clock.
Clock::Clock() {
    if (const char* f = std::getenv("GEMFALL_SERVICE_TEST_CLOCK")) file_ = f;
}

int64_t Clock::now() const {
    if (!file_.empty()) {
        std::ifstream in(file_);
        int64_t t = 0;
        if (in >> t) return t;
    }
    return static_cast<int64_t>(std::time(nullptr));
}

namespace {
// Plain division rounds toward zero: -1 / 86400 is 0, while this gives day -1.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

int64_t windowStart(ListKind kind, int64_t now) {
    int64_t day = floorDiv(now, 86400);
    switch (kind) {
        case ListKind::Today:
            return day * 86400;
        // 1970-01-01 was a Thursday: three days after a Monday.
        case ListKind::Week:
            // Day 0 gives (0 + 7 + 3) % 7 = 3, so its week starts on day -3; the +7 keeps the
            // remainder from going negative.
            return (day - ((day % 7 + 7 + 3) % 7)) * 86400;
        case ListKind::AllTime:
            break;
    }
    return std::numeric_limits<int64_t>::min();
}

std::string utcDate(int64_t at) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace service
