// The replay file's cost: writing and reading a play of a busy human's input, and the bytes a minute of it
// takes. The busy stream presses four keys a second, each held a few frames, at uneven times, and now and
// then drags a finger across the board for a quarter of a second (a move each frame); the argument of the
// size benchmark is the seconds between drags. Autoplayed levels are measured with the verifier's benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "game/replay_file.h"

namespace {

using replay::Input;
using replay::InputKind;
using replay::Key;

constexpr uint32_t kFramesPerSecond = 60;
constexpr int kMovesInADrag = 15;

replay::Recording busyPlay(int minutes, int secondsBetweenDrags) {
    std::mt19937 random(7);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    replay::Recording r;
    r.world = 3;
    r.level = 12;
    r.seed = 99;
    std::vector<Input> inputs;
    const uint32_t seconds = static_cast<uint32_t>(minutes) * 60;
    for (uint32_t second = 0; second < seconds; ++second) {
        const uint32_t start = second * kFramesPerSecond;
        for (int press = 0; press < 4; ++press) {
            Input in;
            in.frame = start + static_cast<uint32_t>(press * 15 + between(0, 8));
            in.key = static_cast<Key>(between(0, 4));
            inputs.push_back(in);
            in.kind = InputKind::KeyUp;
            in.frame += static_cast<uint32_t>(between(3, 6));
            inputs.push_back(in);
        }
        if (second % static_cast<uint32_t>(secondsBetweenDrags) != 0) continue;
        Input touch;
        touch.kind = InputKind::TouchBegan;
        touch.frame = start + static_cast<uint32_t>(between(0, 40));
        touch.x = touch.xStart = static_cast<int16_t>(between(0, 630));
        touch.y = touch.yStart = static_cast<int16_t>(between(100, 840));
        inputs.push_back(touch);
        // The finger speeds up and slows down across the quarter second, up to 10 to 30 units a frame,
        // wobbling by a unit or two.
        const double peak = between(10, 30) * (between(0, 1) ? 1 : -1);
        double x = touch.x;
        for (int move = 0; move < kMovesInADrag; ++move) {
            touch.kind = InputKind::TouchMoved;
            ++touch.frame;
            x += peak * std::sin(std::numbers::pi * (move + 0.5) / kMovesInADrag);
            touch.x = static_cast<int16_t>(std::lround(x) + between(-1, 1));
            touch.y = static_cast<int16_t>(touch.y + between(-2, 2));
            inputs.push_back(touch);
        }
        touch.kind = InputKind::TouchEnded;
        ++touch.frame;
        inputs.push_back(touch);
    }
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const Input& a, const Input& b) { return a.frame < b.frame; });
    r.inputs = std::move(inputs);
    r.outcome = replay::Outcome{52'000, true, 300, seconds * kFramesPerSecond, 0x5eed};
    return r;
}

// Bytes a minute over a ten-minute play, so that the header counts for a tenth of a minute.
void BM_BusyInputBytesPerMinute(benchmark::State& state) {
    const replay::Recording play = busyPlay(10, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = replay_file::encode(play).size();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0) state.SkipWithError("the play does not encode");
    state.counters["bytes_per_minute"] = static_cast<double>(bytes) / 10;
    state.counters["inputs_per_minute"] = static_cast<double>(play.inputs.size()) / 10;
}
BENCHMARK(BM_BusyInputBytesPerMinute)->ArgName("seconds_between_drags")->Arg(10)->Arg(5)->Arg(2);

void BM_EncodeBusyThreeMinutes(benchmark::State& state) {
    const replay::Recording play = busyPlay(3, 10);
    for (auto _ : state) benchmark::DoNotOptimize(replay_file::encode(play));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * play.inputs.size()));
}
BENCHMARK(BM_EncodeBusyThreeMinutes);

void BM_DecodeBusyThreeMinutes(benchmark::State& state) {
    const replay::Recording play = busyPlay(3, 10);
    const std::string bytes = replay_file::encode(play);
    std::string error;
    for (auto _ : state) {
        auto back = replay_file::decode(bytes, &error);
        if (!back) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * play.inputs.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeBusyThreeMinutes);

}  // namespace

BENCHMARK_MAIN();
