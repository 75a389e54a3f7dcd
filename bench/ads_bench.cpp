// House ads in rotation: 32 ads, each shown for a second and replaced, drawn every frame on the headless
// backend's renderer, with pictures served by a small web server of the benchmark's own. The peak resident
// memory of the rotation (taken from a reset high-water mark) shows what the pictures cost: run one size per
// process, for instance with --benchmark_filter=Small and then --benchmark_filter=Largest.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "dummy_drivers.h"
#include "ui/house_ads.h"
#include "platform/headless_backend.h"
#include "platform/http.h"
#include "platform/picture_file.h"
#include "platform/runtime.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAds = 32;

// One colour per picture: only the decoded size counts here, and the files stay small.
void writePng(const fs::path& path, int w, int h, int n) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, uint8_t(n * 7), 120, 200, 255));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

void rotation(benchmark::State& state, int w, int h) {
    const fs::path dir =
        fs::temp_directory_path() / ("gemfall-ads-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "p");
    fs::create_directories(dir / "docs");
    nlohmann::json config = {{"statusads", 1}, {"count", -1}, {"vitri", "centercenter"}};
    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    std::string img, link;
    for (int n = 1; n <= kAds; ++n) {
        writePng(dir / "p" / ("ad" + std::to_string(n) + ".png"), w, h, n);
        img += (n > 1 ? "~" : "") + url + "/p/ad" + std::to_string(n) + ".png";
        link += (n > 1 ? "~" : "") + url + "/about";
    }
    writePng(dir / "p" / "closex.png", 60, 60, 0);
    config["img"] = img;
    config["link"] = link;
    config["btnclose"] = url + "/p/closex.png";
    const std::string body = config.dump();
    server.Get("/api/getphone/ads.php", [&body](const httplib::Request&, httplib::Response& r) {
        r.set_content(body, "application/json");
    });
    server.set_mount_point("/p", (dir / "p").string());
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    long peakKb = 0;
    for (auto _ : state) {
        platform::RuntimeOptions options;
        options.documentsDir = dir / "docs";
        auto rt = platform::makeHeadlessRuntime(options);
        platform::HeadlessBackend& backend = platform::headlessBackend(*rt);
        house_ads::downloadAds(std::make_shared<service_client::ServiceClient>(
                                   rt->http(), service_client::Identity{.baseAddress = url}),
                               false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((rt->http().pending() > 0) && std::chrono::steady_clock::now() < deadline) {
            rt->stepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The high-water mark starts again here: what follows is the rotation alone.
        std::ofstream("/proc/self/clear_refs") << "5";
        house_ads::showAds(1);
        const double until = rt->now() + 120000;
        while (house_ads::shownCount() < kAds + 1 && rt->now() < until) {
            rt->stepFrame();
            backend.renderFrame(*rt);
        }
        peakKb = statusKb("VmHWM:");
        state.counters["shown"] = house_ads::shownCount();
    }
    state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
    server.stop();
    thread.join();
    fs::remove_all(dir);
}

void BM_RotationSmallPictures(benchmark::State& state) {
    rotation(state, 200, 120);
}
// The largest a downloaded ad picture may be: a screenful.
void BM_RotationLargestPictures(benchmark::State& state) {
    rotation(state, platform::kDownloadedPicture.maxSide,
             int(platform::kDownloadedPicture.maxPixels / platform::kDownloadedPicture.maxSide));
}
BENCHMARK(BM_RotationSmallPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RotationLargestPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
