// What level play costs: one frame of the real play scene (update only, headless), reached through the real
// start-up and menu with the backdrop's clouds and particles running, with the greedy player at the keys; a
// whole chain on a busy board in virtual time; and the busiest moment of that chain drawn at 1280 x 720 on
// the software renderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "autoplay/autoplay.h"
#include "dummy_drivers.h"
#include "app/application.h"
#include "platform/headless_backend.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "returning_player.h"
#include "app/startup.h"
#include "ui/backdrop.h"
#include "game/play_controller.h"
#include "game/board.h"
#include "screens/play_screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A column (2, 4, 1) dropped into column 9 of this board makes a chain of 11 passes that clears 52
// jewels and creates special jewels on the way.
constexpr std::array<const char*, 12> kBusyBoard = {".........", ".........", ".........", "1.511.3..",
                                                    "42523.351", "323542231", "441145524", "421314424",
                                                    "143442213", "525133441", "554311413", "141533212"};
constexpr std::array<int, 3> kBusyColumn = {2, 4, 1};
constexpr int kBusyCol = 9;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The first level of the first world on a headless runtime, with what the start-up loads and the backdrop
// shown, as the play scene has it.
struct PlayStage {
    fs::path docs;
    std::unique_ptr<platform::Runtime> rt;
    std::unique_ptr<game::Application> app;
    std::shared_ptr<game::PlayController> play;

    PlayStage() {
        std::random_device rd;
        docs = fs::temp_directory_path() / ("gemfall-play-bench-" + std::to_string(rd()));
        platform::RuntimeOptions options;
        options.documentsDir = docs;
        rt = platform::makeHeadlessRuntime(options);
        app = std::make_unique<game::Application>();
        autoplay::loadForPlay();
        backdrop::setOpacity(1);
        backdrop::run();
        play = game::newPlayController(*app, &rt->stage(), {1, 1});
        play->run();
        waitForColumn();
    }
    ~PlayStage() {
        play->stop();
        play->destroy();
        play->remove();
        play.reset();
        app.reset();
        rt.reset();
        std::error_code ec;
        fs::remove_all(docs, ec);
    }

    void waitForColumn() {
        for (int i = 0; i < 600 && !play->isFalling(); ++i) rt->stepFrame();
    }

    // A lost or won level starts again, as a replay from its result dialog does.
    void replayIfOver() {
        if (!play->outcome()) return;
        play->replay(game::LevelResult::Lost);
        waitForColumn();
    }

    // Puts the busy board in place with the column above it and drops the column.
    void dropOnBusyBoard() {
        play->board->destroy();
        autoplay::Values v{};
        for (size_t r = 0; r < 12; ++r)
            for (size_t c = 0; c < 9; ++c) v[r][c] = kBusyBoard[r][c] == '.' ? 0 : kBusyBoard[r][c] - '0';
        autoplay::fillBoard(*play->board, v);
        game::PlayController::LandingSetup setup;
        setup.target = 1'000'000;
        setup.values = kBusyColumn;
        setup.col = kBusyCol;
        play->setupLanding(setup);
        play->hardDrop();
    }

    // Runs frames until the next column has spawned (or the level has ended); gives the frames run.
    int resolve(int frameLimit = 100000) {
        int spawns = play->spawnCount(), frames = 0;
        while (play->spawnCount() == spawns && !play->outcome() &&
               frames < frameLimit) {
            rt->stepFrame();
            ++frames;
        }
        return frames;
    }
};

// The real start-up of a returning player, then level 1 of world 1 opened as the level select opens it.
struct PlayScene {
    fs::path docs;
    std::unique_ptr<platform::Runtime> rt;

    PlayScene() {
        std::random_device rd;
        docs = fs::temp_directory_path() / ("gemfall-play-scene-bench-" + std::to_string(rd()));
        fs::create_directories(docs);
        bench_support::saveKeySetup(docs);
        platform::RuntimeOptions options;
        options.documentsDir = docs;
        rt = platform::makeHeadlessRuntime(options);
        startup::startApplication(*rt);
        rt->advance(3000);
        platform::SceneOptions open;
        open.params = game::PlayRequest{1, 1};
        rt->scenes().open(screens::PlayScene::kName, open);
        rt->advance(1500);
    }
    ~PlayScene() {
        rt.reset();
        std::error_code ec;
        fs::remove_all(docs, ec);
    }
    game::PlayController* play() const {
        auto* scene = dynamic_cast<screens::PlayScene*>(rt->scenes().current());
        return scene ? scene->groupGame.get() : nullptr;
    }
};

// Each frame is timed alone, so that the rare slow frame shows in the 99th percentile.
void BM_PlaySceneFrame(benchmark::State& state) {
    PlayScene scene;
    game::PlayController* play = scene.play();
    if (!play || !backdrop::get() || !backdrop::get()->emitter) {
        state.SkipWithError("the play scene with the backdrop's particles did not open");
        return;
    }
    autoplay::Player player;
    std::vector<double> us;
    for (auto _ : state) {
        player.frame(*scene.rt);
        auto t0 = Clock::now();
        scene.rt->stepFrame();
        double s = seconds(t0);
        state.SetIterationTime(s);
        us.push_back(s * 1e6);
        if (play->outcome()) {
            play->replay(game::LevelResult::Lost);
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
    state.counters["p99_us"] = us.empty() ? 0 : us[us.size() * 99 / 100];
}

// Only the game's frame is timed; the player's planning and key presses stand outside it.
void BM_PlayFrame(benchmark::State& state) {
    PlayStage stage;
    autoplay::Player player;
    int64_t wins = 0, losses = 0;
    for (auto _ : state) {
        player.frame(*stage.rt);
        auto t0 = Clock::now();
        stage.rt->stepFrame();
        state.SetIterationTime(seconds(t0));
        if (stage.play->outcome()) {
            ++(stage.play->outcome() == game::LevelResult::Won ? wins : losses);
            stage.replayIfOver();
        }
    }
    state.counters["wins"] = static_cast<double>(wins);
    state.counters["losses"] = static_cast<double>(losses);
}

void BM_ChainResolution(benchmark::State& state) {
    PlayStage stage;
    int frames = 0, passes = 0;
    for (auto _ : state) {
        stage.replayIfOver();
        stage.waitForColumn();
        int before = 0;
        stage.play->onScoreEvent = [&before](int, int, int) { ++before; };
        stage.dropOnBusyBoard();
        auto t0 = Clock::now();
        frames = stage.resolve();
        state.SetIterationTime(seconds(t0));
        passes = before;
    }
    state.counters["frames"] = frames;
    state.counters["virtual_ms"] = frames * platform::Runtime::kFrameMs;
    state.counters["passes"] = passes;
}

// What a frame has to draw: every shown object and every live particle.
size_t drawnThings(const platform::DisplayObject& o) {
    if (!o.isVisible || o.alpha <= 0) return 0;
    size_t n = 1;
    if (auto* e = dynamic_cast<const platform::Emitter*>(&o)) n += e->particleCount();
    if (auto* g = dynamic_cast<const platform::Group*>(&o))
        for (const auto& child : g->children()) n += drawnThings(*child);
    return n;
}

// The frame of the chain with the most to draw (found by count, so that every run measures the same one).
std::pair<int, size_t> busiestFrame() {
    PlayStage stage;
    stage.dropOnBusyBoard();
    int frame = 0, best = 0;
    size_t most = 0;
    for (int spawns = stage.play->spawnCount(); stage.play->spawnCount() == spawns && frame < 100000;
         ++frame) {
        stage.rt->stepFrame();
        size_t n = drawnThings(stage.rt->stage());
        if (n > most) most = n, best = frame;
    }
    return {best, most};
}

void BM_BusiestRender(benchmark::State& state) {
    static const std::pair<int, size_t> busiest = busiestFrame();
    PlayStage stage;
    auto& backend = platform::headlessBackend(*stage.rt);
    backend.renderFrame(*stage.rt);  // textures load on the first draw
    stage.dropOnBusyBoard();
    for (int i = 0; i <= busiest.first; ++i) stage.rt->stepFrame();
    for (auto _ : state) backend.renderFrame(*stage.rt);
    state.counters["chain_frame"] = busiest.first;
    state.counters["drawn"] = static_cast<double>(busiest.second);
}

void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PlaySceneFrame)->Apply(configure)->UseManualTime();
BENCHMARK(BM_PlayFrame)->Apply(configure)->UseManualTime();
BENCHMARK(BM_ChainResolution)->Apply(configure)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BusiestRender)->Apply(configure)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
