// What the update half of a frame costs with many animations and timers running and nothing to draw.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dummy_drivers.h"
#include "platform/animation.h"
#include "platform/display.h"
#include "platform/easing.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"
#include "platform/timers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCount = 10000;
// Long enough that no animation ends while the benchmark runs.
constexpr double kNeverEndsMs = 1e12;

struct UpdateStage {
    fs::path docs;
    std::unique_ptr<platform::Runtime> rt;
    int64_t fired = 0;

    UpdateStage(int animations, int firingTimers, int waitingTimers) {
        std::random_device rd;
        docs = fs::temp_directory_path() / ("gemfall-update-bench-" + std::to_string(rd()));
        platform::RuntimeOptions options;
        options.documentsDir = docs;
        rt = platform::makeHeadlessRuntime(options);
        auto layer = platform::make<platform::Group>(&rt->stage());
        for (int i = 0; i < animations; ++i) {
            auto rect = platform::make<platform::Rect>(layer.get(), 10.f, 10.f);
            platform::Tween tw;
            tw.x = 1000;
            tw.y = 500;
            tw.alpha = 0.5f;
            tw.time = kNeverEndsMs;
            tw.easing = platform::easing::outQuad;
            tw.tag = i % 2 ? "tran1" : "board";
            rt->animations().animate(rect, tw);
        }
        auto tick = [this](platform::TimerEvent&) { ++fired; };
        // A period of one frame: each of these fires in every frame.
        for (int i = 0; i < firingTimers; ++i) rt->timers().every(platform::Runtime::kFrameMs, tick, 0);
        for (int i = 0; i < waitingTimers; ++i) rt->timers().after(kNeverEndsMs, tick);
        rt->stepFrame();  // the animations take their starting values
    }
    ~UpdateStage() {
        rt.reset();
        std::error_code ec;
        fs::remove_all(docs, ec);
    }
};

void run(benchmark::State& state, int animations, int firing, int waiting) {
    UpdateStage stage(animations, firing, waiting);
    for (auto _ : state) stage.rt->stepFrame();
    benchmark::DoNotOptimize(stage.fired);
}

void BM_Animations(benchmark::State& state) {
    run(state, kCount, 0, 0);
}
void BM_TimersFiringEveryFrame(benchmark::State& state) {
    run(state, 0, kCount, 0);
}
void BM_TimersWaiting(benchmark::State& state) {
    run(state, 0, 0, kCount);
}
// The goal: 10,000 animations and 10,000 timers firing, updated in under 1 ms.
void BM_AnimationsAndTimers(benchmark::State& state) {
    run(state, kCount, kCount, 0);
}

void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
}

BENCHMARK(BM_Animations)->Apply(configure);
BENCHMARK(BM_TimersFiringEveryFrame)->Apply(configure);
BENCHMARK(BM_TimersWaiting)->Apply(configure);
BENCHMARK(BM_AnimationsAndTimers)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
