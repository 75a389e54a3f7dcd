// Start-up on the SDL backend with the real resources (SDL's dummy video and audio drivers unless others are
// chosen): from the entry module to the first screen settled and drawn, for a first run (key setup) and for a
// returning player (the menu). Frames step in virtual time and each is drawn and presented, so the start-up's
// fixed timers cost nothing and the wall time is the work alone: pictures decoded and made textures, sounds
// decoded on the sound device, the first and the last frame drawn.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>

#include "dummy_drivers.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/sdl_backend.h"
#include "returning_player.h"
#include "app/startup.h"
#include "screens/key_setup.h"
#include "screens/menu.h"

namespace {

namespace fs = std::filesystem;

bool failed = false;

void startUp(benchmark::State& state, bool returning, const std::string& firstScreen) {
    std::random_device rd;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto docs = fs::temp_directory_path() / ("gemfall-startup-bench-" + std::to_string(rd()));
        fs::create_directories(docs);
        if (returning) bench_support::saveKeySetup(docs);
        bool shown = false;
        {
            // As the game starts: the splash decodes while the window is made.
            auto owned = std::make_unique<platform::SdlBackend>(
                1280, 720, startup::picturesBeforeTheWindow(platform::RuntimeOptions{}.resourceDir));
            if (!owned->ok()) {
                state.SkipWithError("no SDL window");
                failed = true;
                break;
            }
            platform::SdlBackend& backend = *owned;
            platform::RuntimeOptions options;
            options.documentsDir = docs;
            platform::Runtime rt(std::move(owned), options);
            state.ResumeTiming();
            startup::startApplication(rt);
            frames = 0;
            while (!shown && rt.now() < 5000) {
                rt.stepFrame();
                rt.render(*backend.renderer());
                SDL_RenderPresent(backend.renderer()->sdl());
                ++frames;
                platform::SceneManager& scenes = rt.scenes();
                shown = !scenes.isChanging() && scenes.currentName() == firstScreen;
            }
            state.PauseTiming();
        }
        fs::remove_all(docs);
        if (!shown) {
            state.SkipWithError(("the first screen never showed: " + firstScreen).c_str());
            failed = true;
            break;
        }
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = frames;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FirstRunToKeySetup(benchmark::State& state) {
    startUp(state, false, screens::KeySetupScene::kName);
}
void BM_ReturningPlayerToMenu(benchmark::State& state) {
    startUp(state, true, screens::MenuScene::kName);
}
BENCHMARK(BM_FirstRunToKeySetup)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReturningPlayerToMenu)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
