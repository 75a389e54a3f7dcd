// What survives: kill -9 and SIGTERM during submits, a lost PostgreSQL, and two instances on one database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "fixture.h"

namespace testing_service {
namespace {

using Clock = std::chrono::steady_clock;

// Eight clients submit until the service goes away; returns the names that were answered 200.
template <typename Stop>
std::set<std::string> submitUntilGone(int port, Stop stopService) {
    // The mutex guards only the set. The counter and the flag are atomic because client threads
    // write them, and the waiting loop below reads the counter without the lock.
    std::mutex mutex;
    std::set<std::string> answered;
    std::atomic<int> count{0};
    std::atomic<bool> wrongStatus{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            // Eight clients with twelve names each make at most 96 different names, which fits in
            // a list of a hundred rows, so no answered score can be missing merely because the
            // list was cut.
            for (int i = 0; i < 12; ++i) {
                std::string name = "C" + std::to_string(c) + "n" + std::to_string(i);
                int status = submit(port, {name, c * 100 + i}).status;
                // No answer, or a refusal from a service that is stopping (a request that came in on an open
                // connection after the queue closed): the score was not taken, and the client would retry.
                if (status == 0 || status == 503) return;
                if (status != 200) wrongStatus = true;
                std::lock_guard lock(mutex);
                // Recorded after the reply has arrived, so a score that was stored but whose reply
                // was lost is not in the set.
                answered.insert(name);
                ++count;
            }
        });
    while (count < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // At least 20 replies are in by now, so the stop comes after real work and can fall among the
    // remaining submits.
    stopService();
    for (auto& t : clients) t.join();
    EXPECT_FALSE(wrongStatus);
    return answered;
}

// Checks one direction only: extra names in the list are fine, since a score may be stored without
// its reply reaching the client.
void expectAllListed(int port, const std::set<std::string>& answered) {
    auto listed = names(list(port, List::AllTime));
    std::set<std::string> have(listed.begin(), listed.end());
    for (auto& name : answered) EXPECT_TRUE(have.count(name)) << name << " was answered 200 and then lost";
}

TEST_P(BothBackends, EveryAnsweredSubmitSurvivesKillNine) {
    auto svc = start();
    auto answered = submitUntilGone(svc->port(), [&] { svc->kill9(); });
    // The new process starts before the old object is destroyed. That is harmless because kill9
    // has already reaped the old one, and its destructor then does nothing.
    svc = start();
    expectAllListed(svc->port(), answered);
}

TEST_P(BothBackends, SigtermAnswersTheSubmitsInFlightAndExitsCleanly) {
    auto svc = start();
    int exitStatus = -1;
    auto answered = submitUntilGone(svc->port(), [&] { exitStatus = svc->terminate(); });
    EXPECT_EQ(exitStatus, 0);
    svc = start();
    expectAllListed(svc->port(), answered);
}

// A suite of its own, so these tests can be instantiated for PostgreSQL alone while keeping the
// shared fixture.
class OnPostgres : public BothBackends {};

TEST_P(OnPostgres, LostDatabaseGives503AndTheServiceRecovers) {
    auto svc = start();
    ASSERT_EQ(submit(svc->port(), {"Before", 10}).status, 200);
    // The cluster serves the whole test run. Up to the restart below there are only EXPECT checks,
    // which do not leave the test, so a failed one cannot keep the cluster down for later tests.
    Postgres::instance().stop();
    EXPECT_EQ(submit(svc->port(), {"During", 20}).status, 503);
    // The lists stay answerable from memory meanwhile.
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), std::vector<std::string>{"Before"});
    Postgres::instance().start();
    int status = 0;
    // Tries about every 100 ms for up to 15 seconds and stops at the first 200, which leaves the
    // service time to reconnect.
    for (auto until = Clock::now() + std::chrono::seconds(15); status != 200 && Clock::now() < until;) {
        status = submit(svc->port(), {"After", 30}).status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
    // "During" must be absent: an answer of 503 means the score was not taken.
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), (std::vector<std::string>{"After", "Before"}));
}

TEST_P(OnPostgres, TwoInstancesShareScoresWithinASecondAndShareTheRateLimit) {
    auto a = start({"--submits-per-minute", "6"});
    auto b = start({"--submits-per-minute", "6"});
    ASSERT_EQ(submit(a->port(), {"FromA", 500}).status, 200);
    auto answered = Clock::now();
    bool seen = false;
    // Waits longer than the second allowed below, so a slow instance is reported with its measured
    // time.
    while (!seen && Clock::now() - answered < std::chrono::seconds(3)) {
        for (List which : {List::Today, List::Week, List::AllTime}) seen = !list(b->port(), which).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto took = Clock::now() - answered;
    EXPECT_TRUE(seen);
    EXPECT_LT(took, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // "FromA" was the first of the six, so five more fill the minute: b takes i = 0, 2, 4 and a
    // takes 1 and 3. Each instance has then seen only three, so a 429 from both proves a shared
    // count.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(submit((i % 2 ? a : b)->port(), {"Ann", i}).status, 200);
    EXPECT_EQ(submit(a->port(), {"Ann", 9}).status, 429);
    EXPECT_EQ(submit(b->port(), {"Ann", 9}).status, 429);
}

INSTANTIATE_TEST_SUITE_P(Storage, OnPostgres, ::testing::Values("postgresql"));

}  // namespace
}  // namespace testing_service
