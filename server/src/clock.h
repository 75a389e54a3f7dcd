// The service's clock: the system's, or for tests a number of seconds read from a file they write.
#pragma once
#include <cstdint>
#include <string>

namespace service {

class Clock {
  public:
    // Reads GEMFALL_SERVICE_TEST_CLOCK (a file holding seconds since the epoch) when it is set.
    Clock();
    int64_t now() const;

  private:
    std::string file_;
};

enum class ListKind { Today = 0, Week = 1, AllTime = 2 };

// Where the list's window begins: UTC midnight, Monday 00:00 UTC, or the beginning of time.
int64_t windowStart(ListKind kind, int64_t now);

// "YYYY-MM-DD" of a time, in UTC.
std::string utcDate(int64_t at);

}  // namespace service
