// What replays cost: the headless check of an autoplayed play (CPU per minute of play, how many times faster
// than real time, and the peak memory of one `gemfall-replay verify` run), what recording adds to a play
// step, and the bytes a minute of play takes in the file, autoplayed and under busy hands.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "autoplay/autoplay.h"
#include "dummy_drivers.h"
#include "game/play_controller.h"
#include "game/replay_file.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"
#include "replay/recorded_play.h"
#include "replay/replay_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kFramesPerMinute = 60 * 60;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The typical level play: a middle level of the second world, autoplayed to its end.
const replay::Recording& typicalPlay() {
    static const replay::Recording play = recorded_play::record(2, 16, 7).recording;
    return play;
}

double playMinutes(const replay::Recording& r) {
    return r.outcome ? r.outcome->frames / kFramesPerMinute : 0;
}

void BM_VerifyAutoplayedPlay(benchmark::State& state) {
    const replay::Recording& play = typicalPlay();
    if (!play.outcome) return state.SkipWithError("the autoplayed play did not end");
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        replay_check::Check check = replay_check::play(play);
        cpu += cpuSeconds() - t0;
        if (!check.replayed || check.replayed->outcome != play.outcome)
            return state.SkipWithError("the replay did not reach the recorded outcome");
    }
    const double perCheck = cpu / static_cast<double>(state.iterations());
    state.counters["play_s"] = play.outcome->frames / 60.0;
    state.counters["cpu_s_per_play_minute"] = perCheck / playMinutes(play);
    state.counters["times_real_time"] = play.outcome->frames / 60.0 / perCheck;
}

// One `gemfall-replay verify` in a process of its own, so that its peak resident memory is its own alone.
void BM_VerifyPeakMemory(benchmark::State& state) {
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "gemfall-replay";
    if (!fs::exists(tool)) return state.SkipWithError("gemfall-replay is not built beside the benchmark");
    replay_check::ScratchFolder dir;
    const fs::path file = dir.path() / "typical.replay";
    std::ofstream(file, std::ios::binary) << replay_file::encode(typicalPlay());
    long peakKb = 0;
    for (auto _ : state) {
        const std::string toolPath = tool.string(), command = "verify", filePath = file.string();
        char* argv[] = {const_cast<char*>(toolPath.c_str()), const_cast<char*>(command.c_str()),
                        const_cast<char*>(filePath.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, toolPath.c_str(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed) return state.SkipWithError("gemfall-replay could not be started");
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return state.SkipWithError("gemfall-replay did not reach the recorded outcome");
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
}

// A level play on a headless runtime with the start-up's loads, as a player has it: live with the greedy
// player at the keys (every key it presses is recorded), or watching the typical play (its inputs come from
// the recording, and nothing live is recorded).
struct PlayStage {
    replay_check::ScratchFolder docs;
    std::unique_ptr<platform::Runtime> rt;
    std::unique_ptr<game::Application> app;
    std::shared_ptr<game::PlayController> play;
    std::shared_ptr<const replay::Recording> watched;
    autoplay::Player player;

    explicit PlayStage(bool watching) {
        if (watching) watched = std::make_shared<const replay::Recording>(typicalPlay());
        platform::RuntimeOptions options;
        options.documentsDir = docs.path();
        rt = platform::makeHeadlessRuntime(options);
        app = std::make_unique<game::Application>();
        autoplay::loadForPlay();
        play = game::newPlayController(*app, &rt->stage(), {2, 16, watched});
        play->onWatchEnded = [](const replay::Recording&) {};
        if (watched)
            play->watch(watched);
        else
            play->run();
    }
    ~PlayStage() {
        play->stop();
        play->destroy();
        play->remove();
        play.reset();
        app.reset();
        rt.reset();
    }
    // One runtime frame, timed alone; the greedy player's planning and key presses stand outside it. A play
    // that has ended starts again (live, as the result dialog's replay does) and counts its inputs.
    double frame() {
        if (!watched) player.frame(*rt);
        const double t0 = cpuSeconds();
        rt->stepFrame();
        const double spent = cpuSeconds() - t0;
        const bool over = watched ? play->recording().outcome.has_value() : play->outcome().has_value();
        if (over) {
            inputs += play->recording().inputs.size();
            player.release(*rt);
            if (watched)
                play->watch(watched);
            else
                play->replay(game::LevelResult::Lost);
        }
        return spent;
    }
    size_t inputs = 0;  // of the plays that have ended
};

// A play step live, where each key the player presses is recorded on its way to the play, and watched,
// where the same kind of play takes its inputs from a recording: the difference bounds what recording
// costs a frame (it also holds the key mapping's work, which only a live key goes through).
void BM_PlayStep(benchmark::State& state) {
    PlayStage stage(state.range(0) != 0);
    for (auto _ : state) state.SetIterationTime(stage.frame());
    state.SetLabel(state.range(0) ? "watched" : "live, recorded");
    const size_t inputs = stage.inputs + stage.play->recording().inputs.size();
    state.counters["inputs_per_frame"] =
        static_cast<double>(inputs) / static_cast<double>(state.iterations());
}

// Bytes a minute of play takes in the file: autoplayed plays of a level in each world.
void BM_FileBytesPerMinuteAutoplayed(benchmark::State& state) {
    static const std::vector<replay::Recording> plays = [] {
        std::vector<replay::Recording> out;
        for (int world = 1; world <= 4; ++world)
            out.push_back(recorded_play::record(world, 8 * world, 20 + world).recording);
        return out;
    }();
    double bytes = 0, minutes = 0, inputs = 0;
    for (auto _ : state) {
        bytes = minutes = inputs = 0;
        for (const replay::Recording& r : plays) {
            bytes += static_cast<double>(replay_file::encode(r).size());
            minutes += playMinutes(r);
            inputs += static_cast<double>(r.inputs.size());
        }
    }
    state.counters["bytes_per_minute"] = bytes / minutes;
    state.counters["inputs_per_minute"] = inputs / minutes;
}

// A fast human's hands for a minute: at the keys, a key down and up four to eight times a second at uneven
// moments; on the touch screen, a gesture a second or faster: a drag of 2 to 12 frames at a pace of its own,
// which the finger keeps within a few units, then a lift.
replay::Recording busyMinute(bool touches) {
    std::mt19937 rng(5);
    replay::Recording r;
    uint32_t frame = 0;
    auto between = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    while (frame < kFramesPerMinute - 60) {
        if (!touches) {
            const auto key = static_cast<replay::Key>(between(0, 5));
            r.inputs.push_back({.frame = frame, .kind = replay::InputKind::KeyDown, .key = key});
            frame += between(2, 6);
            r.inputs.push_back({.frame = frame, .kind = replay::InputKind::KeyUp, .key = key});
            frame += between(2, 8);
            continue;
        }
        const auto x0 = static_cast<int16_t>(between(100, 900)), y0 = static_cast<int16_t>(between(100, 800));
        int16_t x = x0, y = y0;
        const int paceX = static_cast<int>(between(0, 60)) - 30, paceY = static_cast<int>(between(0, 30)) - 5;
        r.inputs.push_back({.frame = frame,
                            .kind = replay::InputKind::TouchBegan,
                            .x = x,
                            .y = y,
                            .xStart = x0,
                            .yStart = y0});
        for (uint32_t i = between(2, 12); i > 0; --i) {
            frame += 1;
            x = static_cast<int16_t>(x + paceX + static_cast<int>(between(0, 6)) - 3);
            y = static_cast<int16_t>(y + paceY + static_cast<int>(between(0, 6)) - 3);
            r.inputs.push_back({.frame = frame,
                                .kind = replay::InputKind::TouchMoved,
                                .x = x,
                                .y = y,
                                .xStart = x0,
                                .yStart = y0});
        }
        frame += 1;
        r.inputs.push_back({.frame = frame,
                            .kind = replay::InputKind::TouchEnded,
                            .x = x,
                            .y = y,
                            .xStart = x0,
                            .yStart = y0});
        frame += between(20, 50);
    }
    r.outcome = replay::Outcome{.score = 1234, .frames = static_cast<uint32_t>(kFramesPerMinute)};
    return r;
}

void BM_FileBytesPerMinuteBusyHands(benchmark::State& state) {
    const replay::Recording r = busyMinute(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = replay_file::encode(r).size());
    state.SetLabel(state.range(0) ? "touches" : "keys");
    state.counters["bytes_per_minute"] = static_cast<double>(bytes);
    state.counters["inputs_per_minute"] = static_cast<double>(r.inputs.size());
}

}  // namespace

BENCHMARK(BM_VerifyAutoplayedPlay)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_VerifyPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlayStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_FileBytesPerMinuteAutoplayed)->Iterations(1);
BENCHMARK(BM_FileBytesPerMinuteBusyHands)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
