// Scores listed only once their plays prove them: genuine plays made by gemfall-replay record, listed and
// given back byte for byte; tampered, malformed, repeated and broken ones refused; the policy for bare
// submits; verifiers that crash or hang; the plays' retention; moderation; and the job table shared by
// two instances on PostgreSQL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace testing_service {
namespace {

using Strings = std::vector<std::string>;

// A genuine play of the game's own automatic player, recorded once for the suite. It wins every level.
const std::string& play(int world, int level) {
    // Recording takes a run of another program, so the bytes are kept for the whole test process.
    // References returned earlier stay valid, because a map does not move its elements.
    static std::map<std::pair<int, int>, std::string> made;
    auto& bytes = made[{world, level}];
    // Empty also stands for a recording that failed: the expectation below reports it, and the
    // next call tries again.
    if (bytes.empty()) {
        TempDir dir;
        const std::string file = dir.path() + "/play.gfr";
        // The fixed seed makes each run record the same kind of game for the same world and level.
        const std::string call = std::string(GEMFALL_REPLAY_BIN) + " record " + std::to_string(world) + " " +
                                 std::to_string(level) + " '" + file + "' --seed 7 >/dev/null";
        EXPECT_EQ(std::system(call.c_str()), 0) << call;
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    return bytes;
}

// The score is the 8 bytes after the 24-byte header, so the text needs at least 32 bytes. memcpy
// avoids reading an integer at an address that may not be aligned for it.
int64_t recordedScore(const std::string& replayFile) {
    int64_t score = 0;
    std::memcpy(&score, replayFile.data() + 24, sizeof score);
    return score;
}

// The head is 7 bytes: the magic at 0 to 3, the version at 4 and the count at 5 and 6, low byte
// first. Each play follows its own 4-byte length, also low byte first. Plays of 100 and 300 bytes
// get the lengths 64 00 00 00 and 2C 01 00 00, and the bundle is 7 + 104 + 304 = 415 bytes long.
// The malformed cases below change bytes by these offsets.
std::string bundle(const Strings& plays) {
    std::string out = "GFPB";
    out += '\1';
    out += static_cast<char>(plays.size() & 0xff);
    out += static_cast<char>(plays.size() >> 8);
    for (auto& p : plays) {
        uint32_t n = static_cast<uint32_t>(p.size());
        for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
        out += p;
    }
    return out;
}

int64_t sum(const Strings& plays) {
    int64_t total = 0;
    for (auto& p : plays) total += recordedScore(p);
    return total;
}

// The id the lists give a bundle: the first 32 hex digits of its SHA-256.
std::string idOf(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    char hex[65];
    // Sixteen bytes give 32 digits. Each call also writes a closing zero, which the next one
    // overwrites; the last lands at index 32. The digits are lower case, the only form the replay
    // route accepts.
    for (unsigned i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

Response replays(int port, const std::string& id, const std::string& method = "GET") {
    return request(port, method, "/api/getphone/replays.php?appid=10002&id=" + id, "");
}

// A stand-in for gemfall-replay, a shell script given to the service with --verifier.
std::string standIn(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.path() + "/" + name;
    // The stream is a temporary and closes at the end of this statement. A script still open for
    // writing could not be executed.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// What `gemfall-service ... moderate ARGS` prints, and its exit status.
std::pair<int, std::string> moderate(const std::string& database, const std::string& args) {
    // Runs as a second process on the database, also while a service has it open. Only standard
    // output is captured.
    std::string call = std::string(GEMFALL_SERVICE_BIN) + " --database '" + database + "' moderate " + args;
    FILE* out = popen(call.c_str(), "r");
    std::string text;
    char buf[4096];
    // Reads to the end before pclose, so a long listing cannot block the command on a full pipe.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    int status = pclose(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Tries the check first and looks at the clock only after a failure, so a condition that already
// holds passes at once. Between tries it sleeps 50 ms: a limit of 2 seconds allows about 40 tries.
template <typename Check>
bool within(std::chrono::milliseconds limit, Check check) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class Verified : public BothBackends {
  protected:
    std::unique_ptr<Service> required(Strings extra = {}) {
        // Goes in front, so a test's own flags come after it.
        extra.insert(extra.begin(), {"--verification", "required"});
        return start(extra);
    }
    // Ordered by world and level, as a submit needs them: the same plays in another order are
    // refused.
    const Strings game = {play(1, 1), play(1, 2), play(2, 1)};
};

TEST_P(Verified, AGenuineGameIsListedMarkedAndGivenBackAsSent) {
    auto svc = required();
    const std::string sent = bundle(game);
    // The submit id is what lets the second send below count as a retry. The same plays under
    // another submit are refused with 409, as the next test shows.
    Submit ann{.name = "Ann", .score = sum(game), .submitId = std::string(32, 'a')};
    Response r = submitPlays(svc->port(), ann, sent);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, "OK");
    // A retry of the same submit is answered as taken and lists nothing new.
    EXPECT_EQ(submitPlays(svc->port(), ann, sent).status, 200);
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), Strings{"Ann"});
    const std::string id = idOf(sent);
    for (List which : {List::Today, List::Week, List::AllTime}) EXPECT_EQ(marks(svc->port(), which), Strings{"V" + id});

    Response got = replays(svc->port(), id);
    EXPECT_EQ(got.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the binary bundle.
    EXPECT_TRUE(got.body == sent) << "the bundle comes back byte for byte";
    EXPECT_NE(got.headers.find("Content-Type: application/octet-stream"), std::string::npos) << got.headers;
    EXPECT_NE(got.headers.find("Cache-Control: max-age=86400"), std::string::npos) << got.headers;
    Response head = replays(svc->port(), id, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_NE(head.headers.find("Content-Length: " + std::to_string(sent.size())), std::string::npos);

    EXPECT_EQ(replays(svc->port(), std::string(32, '0')).status, 404);
    EXPECT_EQ(replays(svc->port(), std::string(32, '0')).body, "No such replay");
    // Too short, upper case and not hexadecimal: each is a malformed id and gets 400, while the
    // well-formed but unknown one above gets 404.
    for (const std::string& bad : {std::string("abc"), std::string(32, 'A'), std::string(32, 'g')})
        EXPECT_EQ(replays(svc->port(), bad).status, 400) << bad;
    // The id exists, but the request names another app, so it is refused before the id can matter.
    EXPECT_EQ(get(svc->port(), "/api/getphone/replays.php?appid=4030&id=" + id).status, 400);

    // Read back from the database, the row keeps its mark.
    svc.reset();
    // The first service has ended by now, so the mark can come only from what it stored.
    svc = required();
    EXPECT_EQ(marks(svc->port(), List::AllTime), Strings{"V" + id});
}

TEST_P(Verified, TheSamePlaysUnderAnotherSubmitAreRefused) {
    auto svc = required();
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, bundle(game)).status, 200);
    // One play out of Ann's three makes a different bundle with a different id, so this refusal
    // shows that plays are recognised one by one. The claimed score fits the single play and
    // cannot be the reason.
    const Strings firstOnly = {game[0]};
    for (auto& [name, plays] : std::vector<std::pair<std::string, Strings>>{{"Bob", game}, {"Cy", firstOnly}}) {
        Response r = submitPlays(svc->port(), {.name = name, .score = sum(plays)}, bundle(plays));
        EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 409 Conflict\r\n")) << name << r.headers;
        EXPECT_EQ(r.body, "These plays are already listed");
    }
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), Strings{"Ann"});
}

// Bare submits by policy, and plays under the policy that stores them unchecked.
TEST_P(Verified, EachPolicyTakesBareSubmitsItsOwnWay) {
    struct Case {
        const char* policy;
        int status;
        const char* body;
    };
    for (const Case& c : {Case{"required", 403,
                               "Scores are listed only with the replays of their plays: please update the game"},
                          Case{"optional", 200, "OK"}, Case{"off", 200, "OK"}}) {
        SCOPED_TRACE(c.policy);
        // A database for each policy keeps the row of one round out of the next round's lists.
        database = GetParam() == "sqlite" ? "sqlite:" + dir.path() + "/" + c.policy + ".db"
                                          : Postgres::instance().freshDatabase();
        auto svc = start({"--verification", c.policy});
        Response r = submit(svc->port(), {"Ann", 500});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(marks(svc->port(), List::AllTime), c.status == 200 ? Strings{"U"} : Strings{});
    }
    // Off: plays are stored as sent, not played again, and marked so.
    auto svc = start({"--verification", "off"});
    // The database is still the one from the last round, "off", so Ann's bare 500 is in it.
    const std::string unproven = bundle({game[0]});
    ASSERT_EQ(submitPlays(svc->port(), {"Bob", 999999}, unproven).status, 200);
    // Rows come by score: Bob's 999999 first with R, stored but not proven, then Ann's bare submit
    // with U.
    EXPECT_EQ(marks(svc->port(), List::AllTime), (Strings{"R" + idOf(unproven), "U"}));
    EXPECT_TRUE(replays(svc->port(), idOf(unproven)).body == unproven);
}

// Each TEST_P above runs once for each value, and GetParam tells it which storage it is on.
INSTANTIATE_TEST_SUITE_P(Storage, Verified, ::testing::Values("sqlite", "postgresql"));

class VerifiedOnSqlite : public ::testing::Test {
  protected:
    // The clock file must exist before a service is started with its name.
    void SetUp() override { setClock(clock, kFriday); }
    std::unique_ptr<Service> start(Strings extra = {}) {
        Strings flags = {"--database", database, "--submits-per-minute", "0", "--verification", "required"};
        // The extra flags follow the usual ones, and a repeated flag counts with its later value:
        // one test below turns "required" into "optional" this way.
        flags.insert(flags.end(), extra.begin(), extra.end());
        return std::make_unique<Service>(flags, std::map<std::string, std::string>{{"GEMFALL_SERVICE_TEST_CLOCK", clock}});
    }
    // Members are initialised in the order of their declaration, and the two paths below are built
    // from this folder, so it has to stay first.
    TempDir dir;
    std::string clock = dir.path() + "/clock";
    std::string database = "sqlite:" + dir.path() + "/scores.db";
    const Strings game = {play(1, 1), play(1, 2)};
};

TEST_F(VerifiedOnSqlite, PlaysThatDoNotProveTheScoreAreRefused) {
    auto svc = start();
    // Takes its bytes by value, so each case damages a copy and the recordings shared by the suite
    // stay intact.
    auto changed = [](std::string bytes, size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    std::string lowScore = game[0];
    // The case using this claims one point less in total as well, so the sum of the recorded
    // scores still fits the claim. Only playing the recording again can show that the first score
    // is wrong.
    int64_t less = recordedScore(lowScore) - 1;
    std::memcpy(lowScore.data() + 24, &less, sizeof less);
    // The first input record follows the 24-byte header, the 24-byte outcome and the count.
    const char firstInput = game[0][52];
    // Replaces the upper four bits with the next value, wrapping after 5, and keeps the lower
    // four: 0x13 becomes 0x23, and 0x52 becomes 0x02. The result always differs from the original
    // and its upper part stays within 0 to 5.
    const char otherKey = static_cast<char>((((firstInput >> 4) & 15) + 1) % 6 << 4 | (firstInput & 15));
    // Apart from the first two cases, the claim equals the recorded sum, so the refusal has to
    // come from the altered byte or the order. Bytes 6, 11 and 12 lie in the play's header: rules
    // version, level and seed.
    const struct {
        const char* what;
        Strings plays;
        int64_t score;
    } cases[] = {
        {"a score above the plays' sum", game, sum(game) + 1},
        {"a recorded score changed", {lowScore, game[1]}, sum(game) - 1},
        {"one input changed", {changed(game[0], 52, otherKey), game[1]}, sum(game)},
        {"another seed", {changed(game[0], 12, static_cast<char>(game[0][12] ^ 1)), game[1]}, sum(game)},
        {"another level", {game[0], changed(game[1], 11, 3)}, sum(game)},
        {"the levels out of order", {game[1], game[0]}, sum(game)},
        {"another rules version", {changed(game[0], 6, 99), game[1]}, sum(game)},
    };
    for (const auto& c : cases) {
        Response r = submitPlays(svc->port(), {.name = "Ann", .score = c.score}, bundle(c.plays));
        EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 422 Unprocessable Content\r\n")) << c.what << ": " << r.body;
        EXPECT_TRUE(r.body.starts_with("The plays do not prove the score: ")) << c.what << ": " << r.body;
    }
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), Strings{});
    // Genuine plays that were part of refused bundles are still accepted afterwards: a refusal
    // does not mark them as listed.
    EXPECT_EQ(submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, bundle(game)).status, 200);
}

TEST_F(VerifiedOnSqlite, BundlesOfTheWrongFormAreRefused) {
    auto svc = start();
    const std::string good = bundle(game);
    auto withByte = [&](size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    // The offsets are those of the bundle's head. Setting byte 5 to zero makes the count 0, since
    // the high byte is already zero for two plays. "GFPB" alone is 4 bytes, short of the 7 the
    // head needs.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"another magic", withByte(0, 'X')},
        {"another version", withByte(4, 2)},
        {"no plays", withByte(5, 0)},
        {"a play of length 0", bundle({""})},
        {"cut short", good.substr(0, good.size() - 1)},
        {"bytes after the last play", good + "x"},
        {"too short for its head", "GFPB"},
    };
    for (const auto& c : cases) {
        Response r = submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, c.body);
        // A bundle that cannot be read gets 400; 422 is for one that reads well but does not prove
        // the score.
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_TRUE(r.body.starts_with("The plays are malformed: ")) << c.what << ": " << r.body;
    }
    // The body is the good bundle, not compressed at all, so the header alone causes the refusal.
    Response gzip = submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, good, "Content-Encoding: gzip\r\n");
    EXPECT_EQ(gzip.status, 415);
    bool closed = false;
    // 4194305 is 4 MiB plus one byte. None of the body is sent, so an answer can come only from
    // the declared length.
    std::string raw = exchangeRaw(svc->port(),
                                  "POST /api/getphone/sendscore.php?appid=10002&username=Ann&score=1 HTTP/1.1\r\n"
                                  "Content-Length: 4194305\r\n\r\n",
                                  &closed);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 413 ")) << raw;
    EXPECT_TRUE(closed) << "refused before the body is read";
    // Among these routes none takes a POST, even with a well-formed bundle; scores are posted to
    // sendscore.php only.
    for (const char* path : {"/health", "/api/getphone/getscore.php?appid=10002", "/api/getphone/replays.php"})
        EXPECT_EQ(request(svc->port(), "POST", path, good).status, 405) << path;
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), Strings{});
}

// A database made before plays were kept gets their tables on open; its rows read as having none.
TEST_F(VerifiedOnSqlite, AnOlderDatabaseIsBroughtUpToDate) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/scores.db").c_str(), &db), SQLITE_OK);
    // This table has no column or companion table for plays. The row's time, 1798200000, is
    // 2026-12-25 12:00:00 UTC, the time the test clock is set to.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                           "score INTEGER NOT NULL, at INTEGER NOT NULL, location TEXT NOT NULL, device TEXT NOT "
                           "NULL, platform TEXT NOT NULL);"
                           "INSERT INTO scores (name, score, at, location, device, platform) "
                           "VALUES ('Old', 100000, 1798200000, 'Wifi', 'Phone', 'Linux');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto svc = start();
    // The policy is "required", yet the old row stays listed: the policy decides about new
    // submits, not about rows already stored.
    EXPECT_EQ(marks(svc->port(), List::AllTime), Strings{"U"});
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, bundle(game)).status, 200);
    // The order relies on the two plays together scoring less than the old row's 100000.
    EXPECT_EQ(marks(svc->port(), List::AllTime), (Strings{"U", "V" + idOf(bundle(game))}));
}

// Stand-ins for gemfall-replay: one that crashes, one that hangs past its limit, one that reports the
// first level lost, and none at all.
TEST_F(VerifiedOnSqlite, BrokenVerifiersRefuseThePlaysAndTheServiceGoesOn) {
    const std::string real = GEMFALL_REPLAY_BIN;
    // The third script passes standard input on to the real verifier and keeps its exit status,
    // but turns the win into a loss where the output names level 1. The second play still passes,
    // so one lost level must be enough for a refusal. A program that cannot be started gives 503
    // and not 422, because the plays were never judged.
    const struct {
        const char* what;
        std::string script;
        int status;
    } cases[] = {
        {"crashes", "kill -SEGV $$", 422},
        {"hangs", "sleep 30", 422},
        {"loses the first level",
         "out=$('" + real + "' verify -); s=$?\n"
         "case \"$out\" in *'\"level\":1,'*) echo \"$out\" | sed 's/\"won\":true/\"won\":false/g';; *) echo \"$out\";; esac\n"
         "exit $s",
         422},
        {"is missing", "", 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, declared before the service so that the script is still there
        // while the service runs.
        TempDir programs;
        std::string program = c.script.empty() ? programs.path() + "/none" : standIn(programs, "verifier", c.script);
        auto svc = start({"--verifier", program, "--verifier-wall-seconds", "1"});
        // Sent from another thread so that /health can be asked while the verifier is still busy;
        // the hanging one would otherwise hold up this test.
        auto answer = std::async(std::launch::async, [&] {
            return submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, bundle(game));
        });
        // The loops never wait for a verifier.
        EXPECT_EQ(get(svc->port(), "/health").status, 200);
        Response r = answer.get();
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(get(svc->port(), "/health").status, 200);
        // The cases share one database and send the same plays each time. If one of them were
        // listed, the next would get 409 and not the status expected here.
        EXPECT_EQ(names(list(svc->port(), List::AllTime)), Strings{});
    }
}

// A submit with plays that waited too long for the database is told to come back, as a bare one is. The
// file is held by another writer: the first submit waits out the lock, the second waits behind it.
TEST_F(VerifiedOnSqlite, PlaysKeptWaitingByABusyDatabaseAreAnswered) {
    auto svc = start();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/scores.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);  // the service's own sweep may be writing as it starts
    // Takes the write lock at once, without changing anything, and holds it until the rollback.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The name is captured by value because this lambda's parameter is gone by the time the thread
    // reads it; the rest outlives the threads.
    auto send = [&](const char* name) {
        return std::async(std::launch::async, [&, name] {
            return submitPlays(svc->port(), {.name = name, .score = sum(game)}, bundle(game));
        });
    };
    auto first = send("Ann");
    // Gives Ann's submit time to arrive first and start waiting for the lock, so that Bob's queues
    // behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = send("Bob");
    EXPECT_EQ(first.get().status, 503);
    // The lock is released only after the first answer. Bob's submit could be written from now on,
    // but has waited too long and must get 503 as well.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A limited wait reports a submit that is never answered as exactly that, before the client's
    // own 35 seconds pass.
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "never answered";
    EXPECT_EQ(second.get().status, 503);
}

// The verifier runs in a scratch folder of its own: a program named from the service's working folder is
// still the one started.
TEST_F(VerifiedOnSqlite, AVerifierNamedFromTheWorkingFolderIsFound) {
    // The service inherits this program's working folder through fork, so a path relative to that
    // folder is also right for the service.
    const std::string relative =
        std::filesystem::relative(GEMFALL_REPLAY_BIN, std::filesystem::current_path()).string();
    ASSERT_FALSE(std::filesystem::path(relative).is_absolute());
    auto svc = start({"--verifier", relative});
    Response r = submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, bundle(game));
    EXPECT_EQ(r.status, 200) << r.body;
}

// Plays are kept while their row can be in a list: the best 100 of all time, or younger than 8 days.
TEST_F(VerifiedOnSqlite, PlaysOfRowsThatLeftEveryListAreDeleted) {
    // Follows the "required" that start() sets and replaces it, since the bare submits further
    // down must be taken.
    auto svc = start({"--verification", "optional"});
    const std::string sent = bundle(game);
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, sent).status, 200);
    const std::string id = idOf(sent);
    // Nine days is past the 8-day limit, so only a place among the best 100 of all time can still
    // keep the plays.
    setClock(clock, kFriday + 9 * kDay);
    // Real time for the service to act on the new clock; without it, the check below could pass
    // before anything had a chance to be deleted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(replays(svc->port(), id).status, 200) << "still in the all-time list";
    // A hundred rows from 100000 to 100099 all stand above Ann's, which makes hers the 101st and
    // puts it out of the all-time list.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(submit(svc->port(), {"P" + std::to_string(i), 100000 + i}).status, 200);
    // Moves the test clock two more hours; the plays must then be gone within 3 seconds of real
    // time.
    setClock(clock, kFriday + 9 * kDay + 2 * 3600);
    EXPECT_TRUE(within(std::chrono::seconds(3), [&] { return replays(svc->port(), id).status == 404; }));
}

// The four submits end in four ways, 200, 403, 422 and 409, and the address's history must show
// each of them, the newest first.
TEST_F(VerifiedOnSqlite, ModeratorsRemoveRowsAndReadAnAddressSubmits) {
    auto svc = start();
    const std::string sent = bundle(game);
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Ann", .score = sum(game)}, sent).status, 200);
    ASSERT_EQ(submit(svc->port(), {"Bare", 5}).status, 403);
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Cheat", .score = sum(game) + 1}, bundle({game[0]})).status, 422);
    ASSERT_EQ(submitPlays(svc->port(), {.name = "Copy", .score = sum(game)}, sent).status, 409);

    auto [status, text] = moderate(database, "submits 127.0.0.1");
    ASSERT_EQ(status, 0) << text;
    std::vector<Strings> lines;
    std::istringstream in(text);
    // Each line holds, between tabs, the time, the row's number or "-" when nothing was listed,
    // the outcome, the name and the score.
    for (std::string line; std::getline(in, line);) {
        Strings fields;
        std::istringstream cut(line);
        for (std::string f; std::getline(cut, f, '\t');) fields.push_back(f);
        lines.push_back(fields);
    }
    // Stops the test on a wrong count, because the lines are read by index from here on.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0][2], "refused 409: These plays are already listed");
    EXPECT_TRUE(lines[1][2].starts_with("refused 422: ")) << lines[1][2];
    EXPECT_EQ(lines[2][2], "refused 403: Scores are listed only with the replays of their plays: please update the game");
    EXPECT_EQ(lines[3][2], "listed");
    EXPECT_EQ((Strings{lines[3][3], lines[3][4]}), (Strings{"Ann", std::to_string(sum(game))}));
    EXPECT_EQ(lines[0][1], "-");
    EXPECT_TRUE(lines[3][0].starts_with("2026-12-25 12:00:00 UTC")) << lines[3][0];
    // The second argument limits the number of lines, and the one left is the newest, so it ends
    // where the first line of the full listing does.
    EXPECT_EQ(moderate(database, "submits 127.0.0.1 1").second.find('\n'), text.find('\n'));
    EXPECT_EQ(moderate(database, "submits 10.1.2.3").second, "");

    const std::string row = lines[3][1];
    EXPECT_EQ(moderate(database, "remove " + row).first, 0);
    // The row is removed by another process, so the running service has to notice the change in
    // the database and drop it from its lists.
    EXPECT_TRUE(within(std::chrono::seconds(2), [&] { return list(svc->port(), List::AllTime).empty(); }));
    EXPECT_EQ(replays(svc->port(), idOf(sent)).status, 404);
    // The exit status tells the cases apart: 0 for a removed row, 1 for a row that does not exist,
    // 2 for a bad argument or an unknown command.
    EXPECT_EQ(moderate(database, "remove " + row).first, 1) << "no such row any more";
    EXPECT_EQ(moderate(database, "remove x").first, 2);
    EXPECT_EQ(moderate(database, "erase 1").first, 2);
}

// The receiving instance has no verifier of its own: the other one plays the recordings again, through the
// job table of their database.
TEST(VerifiedOnPostgres, TwoInstancesShareTheVerifyingThroughTheJobTable) {
    TempDir dir;
    const std::string database = Postgres::instance().freshDatabase();
    auto flags = [&](Strings extra) {
        Strings all = {"--database", database, "--submits-per-minute", "0", "--verification", "required"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // Its verifier path points into an empty folder, so this instance cannot check any plays
    // itself.
    Service receiver(flags({"--verifier", dir.path() + "/none"}));
    Service verifier(flags({}));
    const Strings game = {play(1, 1), play(1, 2)};
    // A 200 here needs the other instance: with a missing verifier and no helper, the same submit
    // gets 503.
    Response listed = submitPlays(receiver.port(), {.name = "Ann", .score = sum(game)}, bundle(game));
    EXPECT_EQ(listed.status, 200) << listed.body;
    // Uses a play Ann did not send, so the refusal is about the score and not about plays already
    // listed. It also shows that a negative result travels back as well as a positive one.
    Response wrong = submitPlays(receiver.port(), {.name = "Bob", .score = sum(game) + 1}, bundle({play(2, 1)}));
    EXPECT_EQ(wrong.status, 422) << wrong.body;
    // The row was taken by the receiver, so the other instance gets up to 2 seconds to show it.
    EXPECT_TRUE(within(std::chrono::seconds(2),
                       [&] { return names(list(verifier.port(), List::AllTime)) == Strings{"Ann"}; }));
    EXPECT_EQ(marks(verifier.port(), List::AllTime), Strings{"V" + idOf(bundle(game))});
}

}  // namespace
}  // namespace testing_service
