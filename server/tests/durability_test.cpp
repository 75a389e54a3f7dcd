// What survives: kill -9 and SIGTERM during submits, a lost or hung PostgreSQL, two instances on one
// database, a deleted SQLite file and a full disk.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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

// Open descriptors of a process.
size_t descriptors(pid_t pid) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        n += !e.path().empty();
    return n;
}

// A server that stops answering with its connections still open (SIGSTOP): submits get 503 within a few
// seconds instead of waiting for the server, the ones whose clients hung up let go of their descriptors,
// and SIGTERM still ends the service in time.
TEST_P(OnPostgres, HungDatabaseGives503PromptlyAndDoesNotHoldTheStop) {
    auto svc = start();
    ASSERT_EQ(submit(svc->port(), {"Before", 10}).status, 200);
    size_t idle = descriptors(svc->pid());
    struct Frozen {
        Frozen() { Postgres::instance().freeze(); }
        ~Frozen() { Postgres::instance().thaw(); }
    } frozen;

    auto began = Clock::now();
    EXPECT_EQ(submit(svc->port(), {"During", 20}).status, 503);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(6));
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), std::vector<std::string>{"Before"});

    // Clients that send a submit and hang up at once.
    for (int i = 0; i < 40; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(svc->port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        std::string request =
            "GET /api/getphone/sendscore.php?appid=10002&username=Gone&score=" + std::to_string(i) +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_GT(send(fd, request.data(), request.size(), MSG_NOSIGNAL), 0);
        close(fd);
    }
    size_t held = descriptors(svc->pid());
    for (auto until = Clock::now() + std::chrono::seconds(8); held > idle + 2 && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = descriptors(svc->pid());
    }
    EXPECT_LE(held, idle + 2) << "descriptors held for clients that hung up";

    began = Clock::now();
    EXPECT_EQ(svc->terminate(), 0);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(Storage, OnPostgres, ::testing::Values("postgresql"));

class OnSqlite : public BothBackends {
  protected:
    std::string file() const { return database.substr(7); }
};

// Scores sent after the file was deleted would go into a file that is gone with the process: they are
// refused, so the game keeps them and tries again.
TEST_P(OnSqlite, DeletedDatabaseFileGives503) {
    auto svc = start();
    ASSERT_EQ(submit(svc->port(), {"Before", 10}).status, 200);
    std::filesystem::remove(file());
    EXPECT_EQ(submit(svc->port(), {"After", 20}).status, 503);
    EXPECT_EQ(submit(svc->port(), {"After", 20}).status, 503);
}

// With files capped, as on a full disk, the log of commits cannot grow: once a write fails the log is
// checkpointed and starts again from its beginning, so submits go on being taken.
TEST_P(OnSqlite, ALogThatCannotGrowIsCheckpointedAndSubmitsGoOn) {
    {
        auto first = start();  // the file and its tables, before the cap
    }
    auto svc = std::make_unique<Service>(
        std::vector<std::string>{"--database", database, "--submits-per-minute", "0", "--verification", "off"},
        Launch{.env = {{"GEMFALL_SERVICE_TEST_CLOCK", clock}}, .maxFileBytes = 256 * 1024});
    int taken = 0, refused = 0;
    for (int i = 0; i == taken && i < 150; ++i) {
        // The game tries again after a refusal; each score is given three tries.
        for (int attempt = 0; attempt < 3; ++attempt) {
            int status = submit(svc->port(), {"P" + std::to_string(i), i}).status;
            if (status == 200) {
                ++taken;
                break;
            }
            ASSERT_EQ(status, 503);
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    EXPECT_EQ(taken, 150) << refused << " refusals";
    svc.reset();
    svc = start();
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Storage, OnSqlite, ::testing::Values("sqlite"));

}  // namespace
}  // namespace testing_service
