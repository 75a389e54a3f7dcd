// One frame of the leaderboard while its list scrolls: the update and the software draw, for lists of
// different lengths. Rows are drawn as they come into view, so the cost must not grow with the rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "dummy_drivers.h"
#include "app/application.h"
#include "platform/headless_backend.h"
#include "platform/http.h"
#include "screens/leaderboard.h"

namespace {

namespace fs = std::filesystem;

std::string listBody(int rows) {
    std::string body = "0*";
    for (int i = 1; i <= rows; ++i)
        body += (i > 1 ? "~Player " : "Player ") + std::to_string(i) + "#" + std::to_string(i) + "#" +
                std::to_string(1000000 - i) + "#2026-12-25#Wifi#Phone#Linux";
    return body;
}

void BM_LeaderboardFrameWhileScrolling(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::random_device rd;
    const fs::path docs = fs::temp_directory_path() / ("gemfall-bench-" + std::to_string(rd()));
    fs::create_directories(docs);
    // The list comes from the cache: the service address refuses every connection.
    std::ofstream(docs / "score1.sys") << listBody(rows);
    {
        platform::RuntimeOptions options;
        options.documentsDir = docs;
        auto rt = platform::makeHeadlessRuntime(options);
        game::Application app;
        app.service = std::make_shared<service_client::ServiceClient>(
            rt->http(), service_client::Identity{.baseAddress = "http://127.0.0.1:1"});
        screens::registerScreen<screens::LeaderboardScene>(*rt);
        rt->scenes().open(screens::LeaderboardScene::kName);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((rt->http().pending() > 0 || rt->now() < 1000) && std::chrono::steady_clock::now() < until) {
            rt->stepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto* screen = dynamic_cast<screens::LeaderboardScene*>(rt->scenes().current());
        platform::ListView* list = screen ? screen->board[0].listView.get() : nullptr;
        if (!list || list->rowCount() != rows) {
            state.SkipWithError("the list did not come from the cache");
        } else {
            auto& backend = platform::headlessBackend(*rt);
            // Down and up again through the first thousand units, seven units a frame: a row comes into
            // view every twenty frames, as under a finger.
            float y = 0, step = -7;
            for (auto _ : state) {
                if (y + step > 0 || y + step < std::max(-1000.f, 390.f - 140.f * float(rows))) step = -step;
                y += step;
                list->scrollToY(y);
                rt->stepFrame();
                backend.renderFrame(*rt);
            }
            state.counters["rows_drawn"] = double(list->renderedRows().size());
        }
    }
    fs::remove_all(docs);
}
BENCHMARK(BM_LeaderboardFrameWhileScrolling)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
