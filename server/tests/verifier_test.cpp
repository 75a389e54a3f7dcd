// The verifier: genuine plays made by gemfall-replay record proven, tampered and broken files refused,
// stand-in programs that crash, hang, spin or grab memory stopped within their limits, and the pool's
// bound and stop.
#include "verifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "support.h"

namespace testing_service {
namespace {

using service::PlayVerdict;
using service::VerifierLimits;
using Result = PlayVerdict::Result;
using Clock = std::chrono::steady_clock;

// A file that can't be opened gives an empty string, not an error, so callers check the content
// themselves.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A genuine play of level 1 of world 1, recorded once for the whole suite.
const std::string& genuinePlay() {
    // The static runs the recorder on the first call only, and later calls share the same bytes.
    // They are read into memory before `dir` goes out of scope, so no test depends on that folder.
    static const std::string bytes = [] {
        TempDir dir;
        const std::string file = dir.path() + "/play.gfr";
        const std::string call =
            std::string(GEMFALL_REPLAY_BIN) + " record 1 1 '" + file + "' --seed 3 >/dev/null";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return a string. If recording fails, the test goes on to the read, and the caller's
        // check for an empty play catches a missing file.
        EXPECT_EQ(std::system(call.c_str()), 0) << call;
        return readAll(file);
    }();
    return bytes;
}

// The recorded score, the header's i64 at offset 24.
int64_t recordedScore(const std::string& replayFile) {
    // The input must hold at least 32 bytes, as the length is not checked here. memcpy is used
    // because a string's buffer at offset 24 need not be aligned for an int64_t.
    int64_t score = 0;
    std::memcpy(&score, replayFile.data() + 24, sizeof score);
    return score;
}

// The string is taken by value, so the shared genuine play stays as it was. Only bytes 24 to 31
// change; the recorded moves still replay to the old score.
std::string withRecordedScore(std::string replayFile, int64_t score) {
    std::memcpy(replayFile.data() + 24, &score, sizeof score);
    return replayFile;
}

// A stand-in for gemfall-replay: a shell script in `dir`.
std::string standIn(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.path() + "/" + name;
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so keeping the stream in a variable could make the later run
    // fail.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// Polls up to 100 times, 10 ms apart, so a process has about a second to disappear after it was
// killed.
bool processGone(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        // Gone, or a zombie waiting for whoever inherited it: either way it runs no more.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        // The state letter follows the program name, which stands in parentheses and may itself
        // contain some, hence the search from the end. For "412 (sleep) Z 1", `close` is 10 and
        // the three characters from there are ") Z".
        const size_t close = text.rfind(')');
        if (!stat || (close != std::string::npos && text.compare(close, 3, ") Z") == 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Verifier, GenuinePlaysMatchAndEveryOtherFileOrProgramGetsItsVerdict) {
    const std::string& genuine = genuinePlay();
    // ASSERT stops the test here, because recordedScore would read past the end of an empty play.
    ASSERT_FALSE(genuine.empty());
    const int64_t score = recordedScore(genuine);
    ASSERT_GT(score, 0);
    TempDir dir;
    // Each of the last three lowers one limit and keeps the defaults for the rest, so a case that
    // is stopped points to that limit.
    const VerifierLimits plenty, shortWall{.wallSeconds = 1}, shortCpu{.cpuSeconds = 1},
        littleMemory{.memoryMiB = 64};
    struct Case {
        const char* name;
        std::string program;
        VerifierLimits limits;
        std::string file;
        Result result;
        std::string reason;  // a part of the reason
    };
    const std::string replay = GEMFALL_REPLAY_BIN;
    // The oversized file is one byte over `maxBytes`, and its expected text fixes the default at
    // 262144. The "leave" program moves itself into the test's own process group, so a kill sent
    // only to the child's group would miss it. The spin loops in shell builtins, which burns CPU
    // time in the child itself, while the hang uses almost none and can only meet the wall limit.
    const std::vector<Case> cases = {
        {"a genuine play", replay, plenty, genuine, Result::Match, ""},
        {"its score raised", replay, plenty, withRecordedScore(genuine, score + 9000), Result::Mismatch,
         "the replayed score " + std::to_string(score) + " is not the recorded " +
             std::to_string(score + 9000)},
        {"garbage", replay, plenty, "GFRP garbage", Result::Unusable, ""},
        {"too large for a replay", replay, plenty, std::string(plenty.maxBytes + 1, 'x'), Result::Unusable,
         "larger than 262144 bytes"},
        {"a crash", standIn(dir, "crash", "kill -SEGV $$"), plenty, genuine, Result::Crashed, "SIGSEGV"},
        {"a hang", standIn(dir, "hang", "sleep 30"), shortWall, genuine, Result::TimedOut,
         "ran past its 1 s"},
        {"a spin", standIn(dir, "spin", "while :; do :; done"), shortCpu, genuine, Result::TimedOut,
         "CPU time"},
        {"a hang that leaves its process group",
         standIn(dir, "leave", "exec perl -e 'setpgrp(0, " + std::to_string(::getpgrp()) + "); sleep 30'"),
         shortWall, genuine, Result::TimedOut, "ran past its 1 s"},
        {"a memory grab", standIn(dir, "grab", "s=0123456789; while :; do s=\"$s$s\"; done"), littleMemory,
         genuine, Result::Crashed, ""},
        {"a line that is no verdict", standIn(dir, "babble", "echo '{\"match\":true}'"), plenty, genuine,
         Result::Crashed, "nothing we could read"},
        {"no such program", dir.path() + "/missing", plenty, genuine, Result::NotRun, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock::time_point start = Clock::now();
        const PlayVerdict v = service::verifyPlay(c.program, c.limits, c.file);
        // Four seconds leaves room above the one-second limits yet is far below the 30 s sleeps,
        // so a hang that is merely waited out fails here.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(service::resultName(v.result), std::string(service::resultName(c.result))) << v.reason;
        // An empty `c.reason` is found in any text, so those cases leave the wording open. The
        // next check still demands a reason for every result except Match.
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
        EXPECT_EQ(v.reason.empty(), c.result == Result::Match) << v.reason;
        if (c.result == Result::Match || c.result == Result::Mismatch) {
            EXPECT_EQ(v.world, 1);
            EXPECT_EQ(v.level, 1);
            EXPECT_GT(v.rules, 0);
            EXPECT_GT(v.startedAt, 1700000000);
            // For the raised file this is still the original score: the verdict carries what the
            // replay reached, not the recorded `score + 9000`.
            EXPECT_EQ(v.score, score);
            EXPECT_TRUE(v.won);
        }
    }
}

TEST(Verifier, TheChildRunsAloneUnderItsLimitsAndLeavesNothingBehind) {
    TempDir dir;
    // A descriptor the test holds open, not close-on-exec, as a service's socket might be.
    const int held = ::open("/dev/null", O_RDONLY);
    // dup2 gives the copy a fixed number the script can look for, and the copy is never
    // close-on-exec, so the child would inherit it unless the verifier closes it.
    ASSERT_GE(::dup2(held, 50), 0);
    ::setenv("GEMFALL_TEST_SECRET", "hunter2", 1);
    // The script sends its findings out through the verifier's own channel: an error line with
    // exit status 2 comes back as the reason of an Unusable verdict. The sleeper's process id goes
    // to the test's folder instead, because the child's own folder must be gone afterwards.
    const std::string report =
        standIn(dir, "report",
                "sleep 30 & echo $! > '" + dir.path() +
                    "/sleeper'\n"
                    "[ -e /proc/$$/fd/50 ] && fd=open || fd=closed\n"
                    "printf '{\"error\":\"%s\"}\\n' \"home=$HOME tmp=$TMPDIR here=$(pwd) "
                    "video=$SDL_VIDEODRIVER secret=${GEMFALL_TEST_SECRET:-none} fd50=$fd "
                    "files=$(ulimit -n) core=$(ulimit -c) input=$(wc -c)\"\n"
                    "exit 2");
    const PlayVerdict v = service::verifyPlay(report, {}, "twelve bytes");
    ::unsetenv("GEMFALL_TEST_SECRET");
    ::close(50);
    ::close(held);
    ASSERT_EQ(v.result, Result::Unusable) << v.reason;
    std::istringstream words(v.reason);
    std::map<std::string, std::string> said;
    // Splits at blanks, then at the first '=', so "files=64" becomes said["files"] = "64". This
    // needs values without blanks, the folder path included.
    for (std::string word; words >> word;)
        said[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    // This check comes first for a reason: a missing key reads as an empty string, so the two
    // comparisons below would also hold if nothing had been reported.
    EXPECT_NE(said["home"].find("gemfall-verify-"), std::string::npos) << v.reason;
    EXPECT_EQ(said["tmp"], said["home"]);
    EXPECT_EQ(said["here"], said["home"]);
    EXPECT_FALSE(std::filesystem::exists(said["home"])) << "the child's folder is left behind";
    EXPECT_EQ(said["video"], "dummy");
    EXPECT_EQ(said["secret"], "none");
    EXPECT_EQ(said["fd50"], "closed");
    EXPECT_EQ(said["files"], "64");
    EXPECT_EQ(said["core"], "0");
    EXPECT_EQ(said["input"], "12");
    // stoi stops at the newline that echo wrote. The sleeper would run for 30 s, well beyond
    // processGone's wait, so it passes only if it was killed.
    EXPECT_TRUE(processGone(std::stoi(readAll(dir.path() + "/sleeper"))))
        << "what the child started lives on";
}

TEST(VerifierPool, AnswersEachPlayOnceHoldsItsBoundAndStopsWhateverTheChildrenDo) {
    TempDir dir;
    const std::string& genuine = genuinePlay();
    {
        // Three threads and eight queue places: the five plays fit even if no thread has taken one
        // yet, so each verify call must be accepted.
        service::VerifierPool pool(GEMFALL_REPLAY_BIN, {}, 3, 8);
        std::mutex mutex;
        std::vector<Result> verdicts;
        std::promise<void> allDone;
        const std::vector<std::string> files = {genuine, withRecordedScore(genuine, 1), genuine, "junk",
                                                genuine};
        for (const std::string& f : files)
            ASSERT_TRUE(pool.verify(f, [&](PlayVerdict v) {
                // The callbacks may run on several pool threads at once, so the lock guards both
                // the list and the count. The size equals five only once, which matters because a
                // second set_value would throw.
                std::lock_guard lock(mutex);
                verdicts.push_back(v.result);
                if (verdicts.size() == files.size()) allDone.set_value();
            }));
        ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // The plays finish in any order, so the verdicts are sorted by enum value before
        // comparing. The expected list must therefore follow the order of the enum.
        std::sort(verdicts.begin(), verdicts.end());
        EXPECT_EQ(verdicts, (std::vector<Result>{Result::Match, Result::Match, Result::Match,
                                                 Result::Mismatch, Result::Unusable}));
    }
    // One child at a time that never ends on its own, and two places in the queue, or none: a play that
    // an idle thread takes at once does not wait.
    const std::string hang = standIn(dir, "hang", "sleep 60");
    std::mutex mutex;
    std::vector<Result> verdicts;
    auto note = [&](PlayVerdict v) {
        std::lock_guard lock(mutex);
        verdicts.push_back(v.result);
    };
    // Once a play has been accepted, an empty queue means a thread has taken it. Without this wait
    // the next verify could find the first play still queued and the bound checks would depend on
    // timing.
    auto started = [](const service::VerifierPool& p) {
        for (int i = 0; i < 100 && p.waiting() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return p.waiting() == 0;
    };
    {
        // With the only thread busy and no queue places, the second play has to be refused. The
        // block ends this pool, and with it the 60 s child, before `verdicts` is cleared for the
        // next one.
        service::VerifierPool noQueue(hang, {.wallSeconds = 60}, 1, 0);
        ASSERT_TRUE(noQueue.verify(genuine, note));
        ASSERT_TRUE(started(noQueue));
        EXPECT_FALSE(noQueue.verify(genuine, note));
    }
    verdicts.clear();
    service::VerifierPool pool(hang, {.wallSeconds = 60}, 1, 2);
    ASSERT_TRUE(pool.verify(genuine, note));
    ASSERT_TRUE(started(pool)) << "the first play is not being verified";
    EXPECT_TRUE(pool.verify(genuine, note));
    EXPECT_TRUE(pool.verify(genuine, note));
    // One play is running and two are waiting, which fills the bound of 2, so the fourth call is
    // refused.
    EXPECT_EQ(pool.waiting(), 2u);
    EXPECT_FALSE(pool.verify(genuine, note)) << "the queue is over its bound";
    const Clock::time_point start = Clock::now();
    pool.stop();
    // The script and the wall limit both last 60 s, so only stop() ending the child can finish
    // this within two seconds.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // The running play and both queued ones are each answered NotRun, and the refused play adds
    // nothing. The list is read without the lock, so stop() must not return before the last
    // callback is done.
    EXPECT_EQ(verdicts, (std::vector<Result>{Result::NotRun, Result::NotRun, Result::NotRun}));
    EXPECT_FALSE(pool.verify(genuine, note)) << "a stopped pool takes no more";
    EXPECT_EQ(pool.waiting(), 0u);
}

}  // namespace
}  // namespace testing_service
