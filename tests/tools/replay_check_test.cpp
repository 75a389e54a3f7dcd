// The headless replay: live plays of every world, by keys and by touch, through the file and played again to
// the same outcome and board; what it refuses; and gemfall-replay's answers and exit status on good,
// tampered and cut-short files.
#include "replay/replay_check.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/replay_file.h"
#include "platform/headless_backend.h"
#include "replay/recorded_play.h"
#include "support/harness.h"
#include "support/isolation.h"

namespace {

using recorded_play::Hands;

// One live play to record and play back. Each flag set in mustSee demands that feature of the
// play, and a flag left false demands nothing.
struct PlayCase {
    int world, level;
    uint32_t deviceSeed;
    Hands hands;
    recorded_play::Seen mustSee;
};

TEST(ReplayCheck, LivePlaysReplayThroughTheFileToTheSameOutcomeAndBoard) {
    // Seeds whose plays bring wildcards and colour bombs and reach the target, so that the clearing
    // column's lightning falls too.
    const recorded_play::Seen everything{.wildcard = true, .colourBomb = true, .lightning = true};
    // Key plays cover worlds 1 to 4. World 1 comes again by touch, because touches reach the
    // recording as other input kinds than key presses.
    const std::vector<PlayCase> cases = {
        {1, 1, 1, Hands::Keys, everything},    {2, 5, 2, Hands::Keys, everything},
        {3, 9, 3, Hands::Keys, everything},    {4, 32, 4, Hands::Keys, everything},
        {1, 2, 5, Hands::Touches, everything},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "world " << c.world << " level " << c.level << " seed " << c.deviceSeed
                     << (c.hands == Hands::Touches ? " by touch" : " by keys"));
        const recorded_play::Play live = recorded_play::record(c.world, c.level, c.deviceSeed, c.hands);
        // This has to be an ASSERT, because the lightning check below dereferences the outcome.
        ASSERT_TRUE(live.recording.outcome) << "the live play did not end";
        ASSERT_FALSE(live.recording.inputs.empty());
        // Read `!must || seen` as "if the case demands it, it was seen".
        EXPECT_TRUE(!c.mustSee.wildcard || live.seen.wildcard) << "no wildcard came";
        EXPECT_TRUE(!c.mustSee.colourBomb || live.seen.colourBomb) << "no colour bomb came";
        // Lightning counts only together with a win, since the clearing column belongs to reaching
        // the target.
        EXPECT_TRUE(!c.mustSee.lightning || (live.seen.lightning && live.recording.outcome->won))
            << "the clearing column did not fall";
        const auto byKey = [](const replay::Input& in) { return in.kind == replay::InputKind::KeyDown; };
        // A key play must hold at least one KeyDown and a touch play none, so a touch case that
        // was really played by keys fails here.
        EXPECT_EQ(std::any_of(live.recording.inputs.begin(), live.recording.inputs.end(), byKey),
                  c.hands == Hands::Keys);

        std::string error;
        const std::optional<replay::Recording> decoded =
            replay_file::decode(replay_file::encode(live.recording), &error);
        ASSERT_TRUE(decoded) << error;
        // Nothing may be lost in the file: the replay below runs from the decoded copy, so its
        // result vouches for the file format too.
        ASSERT_EQ(*decoded, live.recording);

        const replay_check::Check check = replay_check::play(*decoded);
        ASSERT_TRUE(check.replayed) << check.error;
        // The outcome carries a digest of the board beside the score, win, jewels and frames, so
        // this one comparison covers the final board as well.
        EXPECT_EQ(check.replayed->outcome, live.recording.outcome);
        EXPECT_EQ(check.replayed->inputs, live.recording.inputs);
        EXPECT_TRUE(replay_check::differences(live.recording.outcome, check.replayed->outcome).empty());
    }
}

TEST(ReplayCheck, RefusesWhatItCannotPlayAndBoundsAPlayThatRunsPastItsEnd) {
    // Both recordings must be turned down with a reason: one names a level that does not exist,
    // the other carries a rules version one above the current one.
    replay::Recording unknownLevel;
    unknownLevel.world = 7;
    unknownLevel.level = 40;
    replay::Recording otherRules;
    otherRules.rulesVersion = replay::kRulesVersion + 1;
    for (const replay::Recording& r : {unknownLevel, otherRules}) {
        const replay_check::Check check = replay_check::play(r);
        EXPECT_FALSE(check.replayed);
        EXPECT_FALSE(check.error.empty());
    }
    {
        // The harness owns a runtime for as long as it lives, and a replay is refused meanwhile.
        // The inner scope ends it before the next replay, which must run. Looking for "runtime" in
        // the error shows that the refusal came for this reason and not because the recording is
        // empty.
        testing_support::Harness running;
        const replay_check::Check check = replay_check::play(replay::Recording{});
        EXPECT_FALSE(check.replayed);
        EXPECT_NE(check.error.find("runtime"), std::string::npos) << check.error;
    }
    // No input, and an end claimed at frame 0: the real play runs on far past the margin, and is cut off.
    replay::Recording endsTooSoon;
    endsTooSoon.outcome = replay::Outcome{.frames = 0};
    const replay_check::Check check = replay_check::play(endsTooSoon);
    ASSERT_TRUE(check.replayed) << check.error;
    EXPECT_FALSE(check.replayed->outcome);
    // The cut-off replay has no outcome to compare with, so all five fields count as different:
    // score, win, jewels, frames and board.
    EXPECT_EQ(replay_check::differences(endsTooSoon.outcome, check.replayed->outcome).size(), 5u);
}

TEST(ReplayCheck, AsksNoServiceAnything) {
    // The live play is recorded before the counting server exists, so nothing it might send can be
    // taken for the replay's.
    const recorded_play::Play live = recorded_play::record(1, 1, 9);
    ASSERT_TRUE(live.recording.outcome);
    // A service of the test's own, where the game is pointed, that counts what reaches it.
    httplib::Server server;
    // Atomic because the handler runs on the server's threads while the test reads the count on
    // its own.
    std::atomic<int> requests = 0;
    // Answering before routing catches a request for whatever path, so the test needs no routes
    // and cannot overlook an unexpected one.
    server.set_pre_routing_handler([&requests](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content("OK", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Binding apart from listening gives the port number before the thread starts, so the URL can
    // be built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listening([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // setenv copies the string, so the temporary URL may go at the end of this statement. The
        // old value returns when the block ends, before the server stops.
        const testing_support::ServiceUrlForScope url(("http://127.0.0.1:" + std::to_string(port)).c_str());
        const replay_check::Check check = replay_check::play(live.recording);
        ASSERT_TRUE(check.replayed) << check.error;
        EXPECT_EQ(check.replayed->outcome, live.recording.outcome);
    }
    // The listening thread returns only once the server is stopped, so joining first would wait
    // forever. The count is read after the join, when no handler can still add to it.
    server.stop();
    listening.join();
    EXPECT_EQ(requests, 0);
}

// ---- the program ----

struct Answer {
    // Stays -1 when the command could not be started or did not exit normally, which no real exit
    // status (0 to 255) can equal.
    int status = -1;
    nlohmann::json line;
};

// Runs a command line; its exit status and its standard output read as one JSON line.
Answer run(const std::string& call) {
    // popen hands the line to the shell, so callers may use quotes, redirections and `cd ... &&`.
    FILE* pipe = ::popen(call.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    // Each pass appends just the n bytes read, so a short last block adds no stale buffer
    // contents.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose waits for the command to end and gives its wait status. It comes after the whole
    // output is read, since closing early could break the pipe under a program still writing.
    const int status = ::pclose(pipe);
    Answer a;
    a.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // With exceptions turned off, empty or malformed output gives a discarded value, for which
    // is_object() is false, so the caller can still judge the exit status.
    a.line = nlohmann::json::parse(out, nullptr, false);
    return a;
}

// The single quotes carry spaces and odd bytes in the file name through the shell unchanged. Error
// messages are dropped, as the tests read only the JSON line.
Answer runReplayTool(const std::string& command, const std::string& file) {
    return run(std::string(GEMFALL_REPLAY_BIN) + " " + command + " '" + file + "' 2>/dev/null");
}

// The temporary stream closes at the end of the statement, so the bytes are on file before a tool
// is started on it. An existing file is replaced, which lets the cases share one name.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ReplayTool, VerifyAnswersMatchMismatchOrUnreadableWithItsExitStatus) {
    const recorded_play::Play live = recorded_play::record(1, 3, 11);
    ASSERT_TRUE(live.recording.outcome);
    // Also guards `inputs.front()` in the changed-input case below.
    ASSERT_GT(live.recording.inputs.size(), 10u);
    const std::string good = replay_file::encode(live.recording);
    // Works on a fresh copy for each case, so changes do not add up, and encodes it again, so the
    // file is well formed and only its contents are false.
    auto changed = [&](const std::function<void(replay::Recording&)>& change) {
        replay::Recording r = live.recording;
        change(r);
        return replay_file::encode(r);
    };
    struct FileCase {
        const char* name;
        std::string bytes;
        // 0 for a match, 1 for a play that ends otherwise than recorded, 2 for a file that cannot
        // be read or played.
        int status;
        std::string said;  // a part of the error, or the one field that differs
    };
    const std::vector<FileCase> cases = {
        {"good", good, 0},
        {"score raised", changed([](replay::Recording& r) { r.outcome->score += 10; }), 1, "score"},
        {"one input changed", changed([](replay::Recording& r) {
             // Left becomes Right and any other key becomes Left, so the key really changes
             // whatever it was.
             replay::Input& first = r.inputs.front();
             first.key = first.key == replay::Key::Left ? replay::Key::Right : replay::Key::Left;
         }),
         1},
        {"seed changed", changed([](replay::Recording& r) { r.seed += 1; }), 1},
        {"level changed", changed([](replay::Recording& r) { r.level += 1; }), 1},
        {"cut short", good.substr(0, good.size() / 2), 2},
        {"no such level", changed([](replay::Recording& r) { r.world = 9; }), 2},
        {"not a replay", "{\"score\": 1000000}", 2},
        {"oversized", good + std::string(replay_file::kMaxBytes, '\0'), 2, "larger than 262144 bytes"},
    };
    testing_support::TempDir dir;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir.path() / "play.replay";
        writeFile(file, c.bytes);
        const Answer a = runReplayTool("verify", file.string());
        EXPECT_EQ(a.status, c.status);
        ASSERT_TRUE(a.line.is_object()) << "no JSON line";
        EXPECT_EQ(a.line["file"], file.string());
        // The three statuses differ in the line too: only 0 has a true match, and only 2 has an
        // error. A mismatch is therefore a proper answer without an error.
        EXPECT_EQ(a.line["match"], c.status == 0);
        EXPECT_EQ(a.line.contains("error"), c.status == 2);
        if (c.status == 2) {
            EXPECT_NE(a.line.value("error", "").find(c.said), std::string::npos) << a.line.dump();
            continue;
        }
        EXPECT_EQ(a.line["recorded"].is_object(), true);
        EXPECT_EQ(a.line["differs"].empty(), c.status == 0) << a.line.dump();
        if (!c.said.empty()) {
            // Exactly one field may be listed: raising the score by 10 must give ["score"] and
            // leave the others agreeing.
            EXPECT_EQ(a.line["differs"], nlohmann::json::array({c.said}));
        }
        if (c.status == 0) {
            EXPECT_EQ(a.line["replayed"], a.line["recorded"]);
            EXPECT_EQ(a.line["replayed"]["score"], live.recording.outcome->score);
            // The board digest is printed as hexadecimal with leading zeros, 16 digits for 64
            // bits.
            EXPECT_EQ(a.line["replayed"]["board"].get<std::string>().size(), 16u);
        }
    }
    EXPECT_EQ(runReplayTool("verify", (dir.path() / "missing.replay").string()).status, 2);
    // A file name may hold bytes that are no UTF-8; the line still prints, with U+FFFD for them.
    const std::filesystem::path oddName = dir.path() / "play\xff.gfr";
    writeFile(oddName, good);
    const Answer odd = runReplayTool("verify", oddName.string());
    EXPECT_EQ(odd.status, 0);
    ASSERT_TRUE(odd.line.is_object());
    // The bytes EF BF BD are U+FFFD in UTF-8, so the one bad byte of the name comes back as three.
    EXPECT_EQ(odd.line["file"], (dir.path() / "play\xef\xbf\xbd.gfr").string());
}

TEST(ReplayTool, RecordWritesAGenuinePlayThatVerifiesFromStandardInput) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "play.gfr").string();
    const Answer recorded = run(std::string(GEMFALL_REPLAY_BIN) + " record 1 2 '" + file + "' --seed 7");
    ASSERT_EQ(recorded.status, 0);
    const Answer info = runReplayTool("info", file);
    ASSERT_EQ(info.status, 0);
    // `record` answers with the same line that `info` reads back from the file, so what it
    // reported is what it wrote.
    EXPECT_EQ(recorded.line, info.line);
    EXPECT_EQ(recorded.line["world"], 1);
    EXPECT_EQ(recorded.line["level"], 2);
    EXPECT_TRUE(recorded.line["recorded"].is_object());
    EXPECT_GT(recorded.line["inputs"].get<int>(), 10);
    EXPECT_EQ(run(std::string(GEMFALL_REPLAY_BIN) + " record 1 2 '" + file + "2' --seed 7").line["recorded"],
              recorded.line["recorded"])
        << "the same seed plays the same";

    // The file name "-" stands for standard input, which the shell fills from the recorded file.
    const Answer piped = run(std::string(GEMFALL_REPLAY_BIN) + " verify - < '" + file + "'");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.line["file"], "-");
    EXPECT_EQ(piped.line["replayed"], recorded.line["recorded"]);
    EXPECT_EQ(piped.line["startedAt"], recorded.line["startedAt"]);
    // A stream that goes on past the largest replay is refused after one byte more, not read to its end.
    const Answer endless = run(std::string(GEMFALL_REPLAY_BIN) + " verify - < /dev/zero 2>/dev/null");
    // Getting an answer at all shows that reading is bounded, since /dev/zero never ends.
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.line.value("error", "").find("larger than"), std::string::npos) << endless.line.dump();

    struct Refusal {
        const char* arguments;
        int status;
    };
    // Status 2 marks arguments that are refused, status 1 a file that cannot be written. The seed
    // 4294967296 is 2^32, one more than a 32-bit seed can hold.
    const std::vector<Refusal> refusals = {
        {"record 1 2", 2},
        {"record 0 1 F", 2},
        {"record 1 99 F", 2},
        {"record one 1 F", 2},
        {"record 1 1 F --seed", 2},
        {"record 1 1 F --seed -1", 2},
        {"record 1 1 F --seed 4294967296", 2},
        {"record 1 1 F --speed 3", 2},
        {"record 1 1 no-such-folder/F --seed 3", 1},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.arguments);
        // Running inside the temporary directory makes the relative name F land there, where the
        // check below looks for it. The tool's path must therefore work from any directory.
        EXPECT_EQ(run("cd '" + dir.path().string() + "' && " + GEMFALL_REPLAY_BIN + " " + r.arguments +
                      " >/dev/null 2>&1")
                      .status,
                  r.status);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "F"));
    }
}

TEST(ReplayTool, InfoPrintsTheHeader) {
    replay::Recording r;
    // No real play stands behind these values, so `info` has to print what the file says without
    // replaying it. They differ from one another, so that swapped fields show.
    r.world = 2;
    r.level = 7;
    r.seed = 123456789;
    r.startedAt = 1798675200;
    r.inputs = {{.frame = 4, .kind = replay::InputKind::KeyDown, .key = replay::Key::Select},
                {.frame = 9, .kind = replay::InputKind::KeyUp, .key = replay::Key::Select}};
    r.outcome =
        replay::Outcome{.score = 321, .won = true, .jewelsCleared = 75, .frames = 20, .boardDigest = 0xab};
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.path() / "play.replay";
    writeFile(file, replay_file::encode(r));
    const Answer a = runReplayTool("info", file.string());
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.line["world"], 2);
    EXPECT_EQ(a.line["level"], 7);
    EXPECT_EQ(a.line["seed"], 123456789u);
    EXPECT_EQ(a.line["rules"], replay::kRulesVersion);
    EXPECT_EQ(a.line["startedAt"], 1798675200);
    EXPECT_EQ(a.line["inputs"], 2);
    EXPECT_EQ(
        a.line["recorded"],
        (nlohmann::json{
            {"score", 321}, {"won", true}, {"jewels", 75}, {"frames", 20}, {"board", "00000000000000ab"}}));
    EXPECT_EQ(a.line["bytes"], std::filesystem::file_size(file));
}

TEST(ShotTool, ReplayStepWatchesAGoodFileAndStopsAtABadOne) {
    const recorded_play::Play live = recorded_play::record(1, 1, 3);
    ASSERT_TRUE(live.recording.outcome);
    const std::string good = replay_file::encode(live.recording);
    struct StepCase {
        const char* name;
        std::string bytes;
        bool runs;
    };
    const std::vector<StepCase> cases = {
        {"good", good, true},
        {"cut short", good.substr(0, good.size() - 3), false},
        {"no such level",
         [&] {
             replay::Recording r = live.recording;
             r.world = 5;
             return replay_file::encode(r);
         }(),
         false},
    };
    testing_support::TempDir dir;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own output directory, so the picture from the good run cannot pass
        // for one made by a later case.
        const std::filesystem::path file = dir.path() / "play.gfr", shots = dir.path() / c.name;
        writeFile(file, c.bytes);
        // The braces make a list of one-key objects, one for each step. The replay step stands
        // before the shot, so a script that stops there writes no picture.
        const nlohmann::json steps = {{{"advance", 2500}},
                                      {{"replay", file.string()}},
                                      {{"advance", 3000}},
                                      {{"shot", "watching.png"}}};
        writeFile(dir.path() / "steps.json", steps.dump());
        const Answer a =
            run(std::string(GEMFALL_SHOT_BIN) + " --script '" + (dir.path() / "steps.json").string() +
                "' --out '" + shots.string() + "' >/dev/null 2>&1");
        // The exit status and the picture must agree: a bad replay may neither report success nor
        // leave a shot behind.
        EXPECT_EQ(a.status == 0, c.runs);
        EXPECT_EQ(std::filesystem::exists(shots / "watching.png"), c.runs);
    }
}

}  // namespace
