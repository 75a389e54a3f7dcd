// What one frame costs: the engine's update and draw of a busy stage, against the same pictures drawn with
// bare SDL calls. By default both draw off-screen on the software renderer and the ratio is of wall time.
// With --renderer=opengl (or opengles2, or any SDL render driver) both draw into a window the engine's own
// backend opens on that driver (under Xvfb, llvmpipe), with the same hints and vsync request, and present
// each frame; the ratio is then of the main thread's CPU time, which is what the engine adds on top of the
// driver's own work. --frames=N runs every benchmark for exactly N frames once: under callgrind that gives
// instruction counts that a loaded machine does not move. The sprites change pictures together every 6th
// frame, so N is best a multiple of 6 (30 is used); the draw-count check before the benchmarks draws one
// engine frame too, which a run with --benchmark_filter='^none$' measures alone, to be taken off:
//   valgrind --tool=callgrind --toggle-collect='*EngineStage::frame*' frame_bench --renderer=opengl
//     --frames=30 --benchmark_filter='^BM_EngineFrame/'         (and '^none$': the check's frame alone)
//   valgrind --tool=callgrind --toggle-collect='*RawScene::frame*' frame_bench --renderer=opengl
//     --frames=30 --benchmark_filter='^BM_RawSdlFrame/'
// Each benchmark also reports the heap allocations of a frame.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ui/bitmap_text.h"
#include "platform/display.h"
#include "platform/headless_backend.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/sdl_backend.h"
#include "platform/sprite.h"

// Every heap allocation of the process, so that a benchmark can say how many a frame makes.
namespace {
std::atomic<uint64_t> heapAllocations{0};
}
void* operator new(size_t n) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kBackgrounds = 3;
constexpr int kSprites = 1000;
constexpr int kFrameSize = 70, kSheetColumns = 4, kSheetRows = 2;
// Bitmap-font labels as the game's screens have them: a few sizes, a tint, spaces between the words.
const char* const kLabels[] = {"SCORE 1234567",        "LEVEL 12 BEST 9876543",
                               "Tap to continue now!", "Match three jewels in a row",
                               "WORLD 3 - 7",          "Time 01:23"};
constexpr float kLabelSizes[] = {32, 44, 56};

struct Pictures {
    fs::path dir;
    std::vector<std::string> backgrounds;
    std::string sheet;
};
Pictures pictures;
std::string windowDriver;  // empty: off-screen software rendering
int64_t fixedFrames = 0;   // >0: every benchmark runs exactly this many frames once

// One sprite of the stage, as both benchmarks draw it.
struct SpriteSpec {
    float x, y, scale, rotation, alpha;
    platform::Color tint;
    int frame;  // 1-based sheet frame
};

SDL_Surface* newRgba(int w, int h) {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
}

void put(SDL_Surface* s, int x, int y, int r, int g, int b, int a) {
    auto* p = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4;
    p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

bool save(SDL_Surface* s, const fs::path& path) {
    bool ok = s && IMG_SavePNG(s, path.string().c_str()) == 0;
    if (!ok) std::fprintf(stderr, "picture not saved: %s (%s)\n", path.string().c_str(), IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// Full-screen gradients whose alpha never reaches 0 or 255, so every pixel goes through the blend.
// The sprite frames differ in colour only: the same alpha everywhere keeps the blitter's work identical
// whichever frame is showing.
bool makePictures() {
    std::random_device rd;
    pictures.dir = fs::temp_directory_path() / ("gemfall-frame-bench-" + std::to_string(rd()));
    fs::create_directories(pictures.dir);
    for (int i = 0; i < kBackgrounds; ++i) {
        SDL_Surface* s = newRgba(kWidth, kHeight);
        if (!s) return false;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                put(s, x, y, x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (i * 80 + x / 5) % 256,
                    40 + (x + y + i * 200) % 180);
        fs::path path = pictures.dir / ("bg" + std::to_string(i) + ".png");
        if (!save(s, path)) return false;
        pictures.backgrounds.push_back(path.string());
    }
    SDL_Surface* sheet = newRgba(kFrameSize * kSheetColumns, kFrameSize * kSheetRows);
    if (!sheet) return false;
    for (int f = 0; f < kSheetColumns * kSheetRows; ++f) {
        int ox = (f % kSheetColumns) * kFrameSize, oy = (f / kSheetColumns) * kFrameSize;
        for (int y = 0; y < kFrameSize; ++y)
            for (int x = 0; x < kFrameSize; ++x) {
                float dx = x - kFrameSize / 2.f + 0.5f, dy = y - kFrameSize / 2.f + 0.5f;
                float d = std::sqrt(dx * dx + dy * dy) / (kFrameSize / 2.f);
                int a = d >= 1 ? 0 : static_cast<int>(255 * (1 - d * d));
                put(sheet, ox + x, oy + y, (f * 97 + x * 3) % 256, (f * 53 + y * 3) % 256, 255 - f * 30, a);
            }
    }
    pictures.sheet = (pictures.dir / "sheet.png").string();
    return save(sheet, pictures.sheet);
}

std::vector<SpriteSpec> makeSpecs() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(0, kWidth), py(0, kHeight);
    std::vector<SpriteSpec> specs;
    for (int i = 0; i < kSprites; ++i) {
        SpriteSpec s{
            px(rng), py(rng), 1, 0, 1, platform::Color{1, 1, 1, 1}, 1 + i % (kSheetColumns * kSheetRows)};
        if (i % 4 == 1) s.scale = 1.4f;
        if (i % 4 == 3) s.scale = 0.7f;
        if (i % 5 == 2) s.rotation = static_cast<float>(15 + (i * 37) % 330);
        if (i % 3 == 0) s.alpha = 0.6f;
        if (i % 7 == 0) s.tint = platform::Color{1, 0.8f, 0.6f, 1};
        specs.push_back(s);
    }
    return specs;
}

std::unique_ptr<platform::Runtime> newRuntime() {
    platform::RuntimeOptions options;
    options.documentsDir = pictures.dir / "docs";
    if (windowDriver.empty()) return platform::makeHeadlessRuntime(options);
    return std::make_unique<platform::Runtime>(std::make_unique<platform::SdlBackend>(kWidth, kHeight),
                                               options);
}

// The labels laid out on the stage of `rt`, on top of whatever it shows, all of them on the screen.
std::vector<std::shared_ptr<bitmap_text::Text>> makeLabels(platform::Runtime& rt) {
    bitmap_text::FontHandle font = bitmap_text::loadFont("bitfont/amameleta");
    std::vector<std::shared_ptr<bitmap_text::Text>> labels;
    int n = 0;
    for (int row = 0; row < 4; ++row)
        for (const char* label : kLabels) {
            bitmap_text::TextOptions o;
            o.size = kLabelSizes[n % 3];
            auto t = platform::make<bitmap_text::Text>(&rt.stage(), label, font, o);
            t->x = 200.f + static_cast<float>(n % 3) * 400;
            t->y = 40.f + static_cast<float>(n / 3) * 85;
            // A touch of transparency, as on every other draw of the stage: nothing hides what lies below, so
            // both sides draw the whole list.
            if (n % 2)
                t->setFillColor(1, 0.9f, 0.3f, 0.9f);
            else
                t->setFillColor(1, 1, 1, 0.9f);
            labels.push_back(t);
            ++n;
        }
    return labels;
}

// The driver a renderer really runs on: SDL falls back to another one when the one asked for fails.
bool onAskedDriver(SDL_Renderer* r) {
    if (windowDriver.empty()) return r != nullptr;
    SDL_RendererInfo info{};
    if (!r || SDL_GetRendererInfo(r, &info) != 0) return false;
    if (windowDriver == info.name) return true;
    std::fprintf(stderr, "asked for the %s renderer, got %s\n", windowDriver.c_str(), info.name);
    return false;
}

// The engine's stage: three full-screen pictures under the sprites, which play their sheet in a loop, and
// the labels on top.
struct EngineStage {
    std::unique_ptr<platform::Runtime> rt;

    EngineStage() : rt(newRuntime()) {
        platform::Group& stage = rt->stage();
        for (const std::string& path : pictures.backgrounds) {
            auto bg = platform::make<platform::Image>(&stage, path, float(kWidth), float(kHeight));
            bg->x = kWidth / 2.f;
            bg->y = kHeight / 2.f;
        }
        auto sheet = std::make_shared<platform::FrameSheet>(
            platform::FrameSheet{pictures.sheet, kFrameSize, kFrameSize, kSheetColumns * kSheetRows});
        platform::SpriteSequence loop{"loop", 1, kSheetColumns * kSheetRows};
        loop.time = 800;
        for (const SpriteSpec& s : makeSpecs()) {
            auto sp =
                platform::make<platform::Sprite>(&stage, sheet, std::vector<platform::SpriteSequence>{loop});
            sp->x = s.x, sp->y = s.y;
            sp->scaleX = sp->scaleY = s.scale;
            sp->rotation = s.rotation;
            sp->alpha = s.alpha;
            sp->setFillColor(s.tint);
            sp->setFrame(s.frame);
            sp->play();
        }
        makeLabels(*rt);
        // The first frame loads the textures; keep that out of the measurement.
        if (ok()) render();
    }
    bool ok() {
        // The headless backend makes its renderer on its first frame: asked for it here, it makes it now.
        platform::Renderer* r = windowDriver.empty() ? &platform::headlessBackend(*rt).offscreenRenderer()
                                                     : rt->backend().renderer();
        return r && onAskedDriver(r->sdl());
    }
    size_t drawCalls() { return rt->backend().renderer()->drawCalls(); }
    __attribute__((noinline)) void render() {
        if (windowDriver.empty()) {
            platform::headlessBackend(*rt).renderFrame(*rt);
            return;
        }
        platform::Renderer& r = *rt->backend().renderer();
        rt->render(r);
        SDL_RenderPresent(r.sdl());
    }
    __attribute__((noinline)) void frame() {
        rt->stepFrame();
        render();
    }
};

// Heap allocations per iteration of the loop in which this lives.
struct AllocationCount {
    benchmark::State& state;
    uint64_t before = heapAllocations.load();
    explicit AllocationCount(benchmark::State& s) : state(s) {}
    ~AllocationCount() {
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(heapAllocations.load() - before),
                                                      benchmark::Counter::kAvgIterations);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    EngineStage scene;
    if (!scene.ok()) return state.SkipWithError("no renderer on the driver asked for");
    AllocationCount count(state);
    for (auto _ : state) scene.frame();
}

void BM_EngineRenderOnly(benchmark::State& state) {
    EngineStage scene;
    if (!scene.ok()) return state.SkipWithError("no renderer on the driver asked for");
    AllocationCount count(state);
    for (auto _ : state) scene.render();
}

void BM_EngineUpdateOnly(benchmark::State& state) {
    EngineStage scene;
    if (!scene.ok()) return state.SkipWithError("no renderer on the driver asked for");
    AllocationCount count(state);
    for (auto _ : state) scene.rt->stepFrame();
}

// The same list drawn with bare SDL calls: the pictures as textures of their own, each draw's colour, blend
// and filter set as a hand-written program would, nothing looked up or worked out while drawing.
struct RawDraw {
    SDL_Texture* tex;  // null: a filled rectangle
    SDL_Rect src;
    SDL_FRect dst;
    double angle;
    SDL_Color mod;
};

struct RawScene {
    // Off-screen: a surface and the software renderer on it. In a window: a runtime whose backend opens the
    // window, so that the window, its hints and its vsync request are the engine's own; its stage stays
    // empty and is never drawn.
    SDL_Surface* target = nullptr;
    SDL_Renderer* softwareRenderer = nullptr;
    std::unique_ptr<platform::Runtime> rt;
    SDL_Renderer* r = nullptr;
    std::vector<SDL_Texture*> owned;
    std::vector<RawDraw> list;

    RawScene() {
        if (windowDriver.empty()) {
            target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
            r = softwareRenderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
            // Only to lay the labels out.
            rt = newRuntime();
        } else {
            rt = newRuntime();
            platform::Renderer* engine = rt->backend().renderer();
            r = engine ? engine->sdl() : nullptr;
        }
        if (!onAskedDriver(r)) {
            r = nullptr;
            return;
        }
        for (const std::string& path : pictures.backgrounds) {
            // Drawn one texel to one pixel, as the engine does such pictures.
            SDL_Texture* t = load(path, SDL_ScaleModeNearest);
            list.push_back({t,
                            {0, 0, kWidth, kHeight},
                            {0, 0, float(kWidth), float(kHeight)},
                            0,
                            SDL_Color{255, 255, 255, 255}});
        }
        SDL_Texture* sheet = load(pictures.sheet, SDL_ScaleModeLinear);
        for (const SpriteSpec& s : makeSpecs()) {
            int i = s.frame - 1;
            float size = kFrameSize * s.scale;
            platform::Color c = s.tint;
            c.a *= s.alpha;
            list.push_back(
                {sheet,
                 {(i % kSheetColumns) * kFrameSize, (i / kSheetColumns) * kFrameSize, kFrameSize, kFrameSize},
                 {s.x - size / 2, s.y - size / 2, size, size},
                 s.rotation,
                 SDL_Color{c.r8(), c.g8(), c.b8(), c.a8()}});
        }
        addLabels();
        SDL_RenderSetScale(r, 1, 1);
        // As on the engine's side, the first frame (where a driver compiles its shaders) is not measured.
        if (ok()) draw();
    }
    ~RawScene() {
        for (SDL_Texture* t : owned)
            if (t) SDL_DestroyTexture(t);
        if (softwareRenderer) SDL_DestroyRenderer(softwareRenderer);
        SDL_FreeSurface(target);
    }
    // Each glyph where the layout put it, each space as its nearly invisible rectangle.
    void addLabels() {
        auto labels = makeLabels(*rt);
        if (labels.empty() || !labels[0]->font()) return;
        const bitmap_text::Font& font = *labels[0]->font();
        SDL_Texture* glyphs = load(font.sheet, SDL_ScaleModeLinear);
        for (const auto& label : labels) {
            platform::Color tint = label->color().value_or(platform::Color{1, 1, 1, 1});
            for (const bitmap_text::Letter& l : label->letters()) {
                platform::Bounds b = l.object->screenBounds();
                SDL_FRect dst{b.xMin, b.yMin, b.width(), b.height()};
                if (l.isSpace) {
                    platform::Color space = tint;
                    space.a *= static_cast<const platform::Rect&>(*l.object).alpha;
                    list.push_back(
                        {nullptr, {}, dst, 0, SDL_Color{space.r8(), space.g8(), space.b8(), space.a8()}});
                    continue;
                }
                const bitmap_text::Frame* f = font.glyph(l.char_);
                if (!f) continue;
                list.push_back({glyphs,
                                {f->x, f->y, f->width, f->height},
                                dst,
                                0,
                                SDL_Color{tint.r8(), tint.g8(), tint.b8(), tint.a8()}});
            }
            label->remove();
        }
    }
    bool ok() const {
        for (SDL_Texture* t : owned)
            if (!t) return false;
        return r != nullptr;
    }
    SDL_Texture* load(const std::string& path, SDL_ScaleMode scale) {
        SDL_Surface* s = IMG_Load(path.c_str());
        SDL_Texture* t = s ? SDL_CreateTextureFromSurface(r, s) : nullptr;
        SDL_FreeSurface(s);
        if (t) {
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, scale);
        }
        owned.push_back(t);
        return t;
    }
    __attribute__((noinline)) void draw() {
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const RawDraw& d : list) {
            if (!d.tex) {
                SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(r, d.mod.r, d.mod.g, d.mod.b, d.mod.a);
                SDL_RenderFillRectF(r, &d.dst);
                continue;
            }
            SDL_SetTextureColorMod(d.tex, d.mod.r, d.mod.g, d.mod.b);
            SDL_SetTextureAlphaMod(d.tex, d.mod.a);
            SDL_SetTextureBlendMode(d.tex, SDL_BLENDMODE_BLEND);
            SDL_RenderCopyExF(r, d.tex, &d.src, &d.dst, d.angle, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(r);
    }
    // A measured frame, apart from the first.
    __attribute__((noinline)) void frame() { draw(); }
};

void BM_RawSdlFrame(benchmark::State& state) {
    RawScene scene;
    if (!scene.ok()) return state.SkipWithError("renderer or textures not created");
    AllocationCount count(state);
    for (auto _ : state) scene.frame();
}

// The two sides are compared only when they draw the same list: as many draw calls a frame.
bool sameDrawCount() {
    size_t engine = 0, raw = 0;
    {
        EngineStage e;
        if (!e.ok()) return false;
        e.frame();
        engine = e.drawCalls();
    }
    {
        RawScene r;
        if (!r.ok()) return false;
        raw = r.list.size();
    }
    std::printf("draw calls a frame: engine %zu, raw SDL %zu\n", engine, raw);
    return engine == raw && engine > 0;
}

// Both sides must do the same work for the ratio to mean anything: before any frame has run, the engine's
// picture and the raw one should agree. Only the turned sprites may differ: the engine recovers their size
// and angle from the object's matrix, a hair off the exact values, and the software renderer truncates
// sizes to whole pixels, so such a sprite can come out a pixel smaller.
long differingPixels() {
    if (!windowDriver.empty()) return -1;  // the window's picture is the driver's to keep
    EngineStage engine;
    RawScene raw;
    if (!raw.ok()) return -1;
    raw.draw();
    SDL_Surface* a = platform::headlessBackend(*engine.rt).surface();
    SDL_Surface* b = raw.target;
    if (!a || a->w != b->w || a->h != b->h) return -1;
    long n = 0;
    for (int y = 0; y < a->h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
        auto* rb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) n += ra[x] != rb[x];
    }
    return n;
}

void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    if (fixedFrames > 0)
        b->Iterations(fixedFrames)->Repetitions(1);
    else
        b->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
    if (windowDriver.empty()) b->UseRealTime();
}

// Keeps the median of each benchmark (the one run with --frames) so the ratio can be printed after the
// table.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool wanted = fixedFrames > 0
                              ? run.run_type == Run::RT_Iteration
                              : run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (wanted && !run.error_occurred && run.iterations > 0)
                medians[run.run_name.function_name] =
                    windowDriver.empty() ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--renderer=", 0) == 0) {
            windowDriver = a.substr(11);
        } else if (a.rfind("--frames=", 0) == 0) {
            fixedFrames = std::atoll(a.c_str() + 9);
            if (fixedFrames <= 0) {
                std::fprintf(stderr, "--frames needs a positive count\n");
                return 1;
            }
        } else {
            kept.push_back(argv[i]);
        }
    }
    if (windowDriver.empty())
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    else
        setenv("SDL_RENDER_DRIVER", windowDriver.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    argc = static_cast<int>(kept.size());
    argv = kept.data();
    // The ratio compares runs made one after another: interleave their repetitions so that a change in the
    // machine's load during the run weighs on both sides alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (fixedFrames == 0) args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!makePictures()) return 1;
    bool comparable = sameDrawCount();
    if (!comparable) std::fprintf(stderr, "the engine's frame and the raw draw do not draw the same list\n");
    for (auto* b : {benchmark::RegisterBenchmark("BM_EngineFrame", BM_EngineFrame),
                    benchmark::RegisterBenchmark("BM_EngineRenderOnly", BM_EngineRenderOnly),
                    benchmark::RegisterBenchmark("BM_EngineUpdateOnly", BM_EngineUpdateOnly),
                    benchmark::RegisterBenchmark("BM_RawSdlFrame", BM_RawSdlFrame)})
        configure(b);
    if (comparable && windowDriver.empty())
        std::printf("pixels that differ between the engine's frame and the raw draw: %ld of %d\n",
                    differingPixels(), kWidth * kHeight);
    MedianReporter reporter;
    if (comparable) benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.medians;
    const char* measure = windowDriver.empty() ? "wall time" : "main-thread CPU";
    bool measured = comparable && m.count("BM_EngineFrame") && m.count("BM_RawSdlFrame") &&
                    m["BM_RawSdlFrame"] > 0 && m["BM_EngineFrame"] > 0;
    if (measured) {
        std::printf("on %s, %s: engine frame / raw SDL draw (medians): %.3f\n",
                    windowDriver.empty() ? "the off-screen software renderer" : windowDriver.c_str(), measure,
                    m["BM_EngineFrame"] / m["BM_RawSdlFrame"]);
        if (m.count("BM_EngineRenderOnly"))
            std::printf("engine render only / raw SDL draw (medians): %.3f\n",
                        m["BM_EngineRenderOnly"] / m["BM_RawSdlFrame"]);
    } else if (comparable) {
        std::fprintf(stderr, "no ratio: the engine's frame or the raw draw was not measured\n");
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(pictures.dir, ec);
    return measured ? 0 : 1;
}
