// Bitmap-font layout speed: a 60-character label and a 400-character wrapped paragraph in amameleta.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "ui/bitmap_text.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"

namespace {

namespace fs = std::filesystem;

// Without the baked font, one like it: 93 glyphs of printable ASCII (no "^" or "`") on a 512 x 1024 sheet,
// 300 x 235 boxes, trimmed glyphs 20 to 60 pixels wide.
fs::path generatedFontDir() {
    fs::path dir = fs::temp_directory_path() / "gemfall-text-bench";
    fs::create_directories(dir / "bitfont");
    nlohmann::json frames = nlohmann::json::array(), index = nlohmann::json::object();
    // The fixed seed gives the same glyph sizes on each run, so timings made with this font can be
    // compared.
    std::mt19937 rng(7);
    int x = 0, y = 0;
    for (int c = 32; c <= 126; ++c) {
        if (c == 94 || c == 96) continue;
        int w = 20 + static_cast<int>(rng() % 41), h = 30 + static_cast<int>(rng() % 51);
        // Glyphs fill a row from left to right. One that would pass the 512-pixel edge starts a
        // new row 90 pixels down, which clears the tallest glyph, as heights run from 30 to 80.
        if (x + w > 512) x = 0, y += 90;
        frames.push_back({{"x", x},
                          {"y", y},
                          {"width", w},
                          {"height", h},
                          {"sourceX", 100},
                          {"sourceY", 80},
                          {"sourceWidth", 300},
                          {"sourceHeight", 235}});
        // The size is taken after the push, so the stored frame numbers start at 1: code 32 gets
        // 1, 93 gets 62 and, with 94 skipped, 95 gets 63.
        index[std::to_string(c)] = frames.size();
        x += w;
    }
    nlohmann::json table = {
        {"sheet", {{"frames", frames}, {"sheetContentWidth", 512}, {"sheetContentHeight", 1024}}},
        {"frameIndex", index}};
    std::ofstream(dir / "bitfont/amameleta.json") << table.dump();
    return dir;
}

struct World {
    std::unique_ptr<platform::Runtime> rt;
    bitmap_text::FontHandle font;

    World() {
        platform::RuntimeOptions o;
        if (!fs::exists(o.resourceDir / "bitfont/amameleta.json")) o.resourceDir = generatedFontDir();
        rt = platform::makeHeadlessRuntime(o);
        font = bitmap_text::loadFont("bitfont/amameleta");
    }
};

// Built on the first call and shared by both benchmarks. They call it before their timed loops, so
// loading the font is not measured.
World& world() {
    static World w;
    return w;
}

const std::string kLabel = "SCORE 1234567  LEVEL 12  BEST 9876543  Tap to continue now!!";

std::string paragraph() {
    const std::string words = "Match three jewels of one colour in a row to clear them and score ";
    std::string s;
    while (s.size() < 400) s += words;
    // The sentence has 66 characters, so six copies give 396, a seventh gives 462, and the cut to
    // 400 ends the text in "Matc".
    s.resize(400);
    return s;
}

void BM_Label60(benchmark::State& state) {
    World& w = world();
    auto text = platform::make<bitmap_text::Text>(&w.rt->stage(), "", w.font, bitmap_text::TextOptions{});
    for (auto _ : state) {
        text->setText(kLabel);
        benchmark::DoNotOptimize(text->letters().data());
    }
    state.counters["chars"] = static_cast<double>(kLabel.size());
    state.counters["letters"] = static_cast<double>(text->letters().size());
    text->remove();
}
BENCHMARK(BM_Label60);

void BM_Paragraph400(benchmark::State& state) {
    World& w = world();
    bitmap_text::TextOptions o;
    o.size = 50;
    o.width = 600;
    auto text = platform::make<bitmap_text::Text>(&w.rt->stage(), "", w.font, o);
    const std::string p = paragraph();
    for (auto _ : state) {
        text->setText(p);
        benchmark::DoNotOptimize(text->letters().data());
    }
    state.counters["lines"] = static_cast<double>(text->lines().size());
    state.counters["letters"] = static_cast<double>(text->letters().size());
    text->remove();
}
BENCHMARK(BM_Paragraph400);

}  // namespace

BENCHMARK_MAIN();
