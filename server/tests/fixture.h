// The fixture shared by the tests that run on both storage backends.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support.h"

namespace testing_service {

// Friday 2026-12-25 12:00:00 UTC.
inline constexpr int64_t kFriday = 1798200000;
inline constexpr int64_t kDay = 86400;

class BothBackends : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        database = GetParam() == "sqlite" ? "sqlite:" + dir.path() + "/data/scores.db"
                                          : Postgres::instance().freshDatabase();
        setClock(clock, kFriday);
    }
    // The rate limit is off unless a test turns it on: most tests submit far more than six a minute. The
    // scores are taken without plays unless a test asks for another policy.
    std::unique_ptr<Service> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> flags = {"--database", database, "--submits-per-minute", "0", "--verification",
                                          "off"};
        flags.insert(flags.end(), extra.begin(), extra.end());
        return std::make_unique<Service>(
            flags, std::map<std::string, std::string>{{"GEMFALL_SERVICE_TEST_CLOCK", clock}});
    }
    TempDir dir;
    std::string clock = dir.path() + "/clock";
    std::string database;
};

}  // namespace testing_service
