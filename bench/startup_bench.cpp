// Start-up work, headless with the real resources: from the entry module to the first screen's show "did".
// The 1,400 ms of start-up timers pass in virtual time, so the wall time measured is the work alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>

#include "platform/headless_backend.h"
#include "scripts/app.h"
#include "scripts/scene.h"

namespace {

struct FirstScreen : scripts::GameScene {
    bool* shown;
    explicit FirstScreen(bool* s) : shown(s) {}
    void onShown(platform::SceneEvent&) override { *shown = true; }
};

void BM_StartUpToFirstScreen(benchmark::State& state) {
    std::random_device rd;
    for (auto _ : state) {
        state.PauseTiming();
        auto docs = std::filesystem::temp_directory_path() / ("gemfall-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(docs);
        bool shown = false;
        {
            platform::RuntimeOptions options;
            options.documentsDir = docs;
            auto rt = platform::makeHeadlessRuntime(options);
            rt->scenes().registerScene("scripts.setupkey",
                                       [&] { return std::make_unique<FirstScreen>(&shown); });
            state.ResumeTiming();
            app::startApplication(*rt);
            while (!shown && rt->now() < 5000) rt->stepFrame();
            state.PauseTiming();
        }
        std::filesystem::remove_all(docs);
        if (!shown) state.SkipWithError("the first screen never showed");
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
