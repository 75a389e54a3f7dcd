// What one frame costs: the engine's update and draw of a busy stage, against the same pictures drawn with
// bare SDL calls. By default both draw off-screen on the software renderer and the ratio is of wall time.
// With --renderer=opengl (or opengles2, or any SDL render driver) both draw into a real window on that driver
// (under Xvfb, llvmpipe) and present each frame; the ratio is then of the main thread's CPU time, which is
// what the engine adds on top of the driver's own work.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless_backend.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/sdl_backend.h"
#include "platform/sprite.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kBackgrounds = 3;
constexpr int kSprites = 1000;
constexpr int kFrameSize = 70, kSheetColumns = 4, kSheetRows = 2;

struct Pictures {
    fs::path dir;
    std::vector<std::string> backgrounds;
    std::string sheet;
};
Pictures pictures;
std::string windowDriver;  // empty: off-screen software rendering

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

// The engine's stage: three full-screen pictures under the sprites, which play their sheet in a loop.
struct EngineStage {
    std::unique_ptr<platform::Runtime> rt;

    EngineStage() {
        platform::RuntimeOptions options;
        options.documentsDir = pictures.dir / "docs";
        if (windowDriver.empty()) {
            rt = platform::makeHeadlessRuntime(options);
        } else {
            rt = std::make_unique<platform::Runtime>(std::make_unique<platform::SdlBackend>(kWidth, kHeight),
                                                     options);
        }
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
        // The first frame loads the textures; keep that out of the measurement.
        render();
    }
    bool ok() { return rt->backend().renderer() != nullptr; }
    void render() {
        if (windowDriver.empty()) {
            platform::headlessBackend(*rt).renderFrame(*rt);
            return;
        }
        platform::Renderer& r = *rt->backend().renderer();
        rt->render(r);
        SDL_RenderPresent(r.sdl());
    }
};

void BM_EngineFrame(benchmark::State& state) {
    EngineStage scene;
    if (!scene.ok()) return state.SkipWithError("no renderer");
    for (auto _ : state) {
        scene.rt->stepFrame();
        scene.render();
    }
}

void BM_EngineRenderOnly(benchmark::State& state) {
    EngineStage scene;
    if (!scene.ok()) return state.SkipWithError("no renderer");
    for (auto _ : state) scene.render();
}

void BM_EngineUpdateOnly(benchmark::State& state) {
    EngineStage scene;
    for (auto _ : state) scene.rt->stepFrame();
}

// The same list drawn straight on a software renderer of the same size.
struct RawDraw {
    SDL_Texture* tex;
    SDL_Rect src;
    SDL_FRect dst;
    double angle;
    SDL_Color mod;
};

struct RawScene {
    SDL_Surface* target = nullptr;
    SDL_Renderer* r = nullptr;
    std::vector<SDL_Texture*> owned;
    std::vector<RawDraw> list;

    SDL_Window* window = nullptr;

    RawScene() {
        if (windowDriver.empty()) {
            target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
            r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
        } else {
            // As the engine's backend opens its window, on the driver asked for.
            SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            SDL_Init(SDL_INIT_VIDEO);
            IMG_Init(IMG_INIT_PNG);
            window =
                SDL_CreateWindow("raw", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
            r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                       : nullptr;
        }
        if (!r) return;
        for (const std::string& path : pictures.backgrounds) {
            SDL_Texture* t = load(path);
            list.push_back({t,
                            {0, 0, kWidth, kHeight},
                            {0, 0, float(kWidth), float(kHeight)},
                            0,
                            SDL_Color{255, 255, 255, 255}});
        }
        SDL_Texture* sheet = load(pictures.sheet);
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
        SDL_RenderSetScale(r, 1, 1);
    }
    ~RawScene() {
        for (SDL_Texture* t : owned)
            if (t) SDL_DestroyTexture(t);
        if (r) SDL_DestroyRenderer(r);
        SDL_FreeSurface(target);
        if (window) {
            SDL_DestroyWindow(window);
            IMG_Quit();
            SDL_Quit();
        }
    }
    bool ok() const {
        for (SDL_Texture* t : owned)
            if (!t) return false;
        return r != nullptr;
    }
    SDL_Texture* load(const std::string& path) {
        SDL_Surface* s = IMG_Load(path.c_str());
        SDL_Texture* t = s ? SDL_CreateTextureFromSurface(r, s) : nullptr;
        SDL_FreeSurface(s);
        if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        owned.push_back(t);
        return t;
    }
    void draw() {
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const RawDraw& d : list) {
            SDL_SetTextureColorMod(d.tex, d.mod.r, d.mod.g, d.mod.b);
            SDL_SetTextureAlphaMod(d.tex, d.mod.a);
            SDL_SetTextureBlendMode(d.tex, SDL_BLENDMODE_BLEND);
            SDL_RenderCopyExF(r, d.tex, &d.src, &d.dst, d.angle, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(r);
    }
};

void BM_RawSdlFrame(benchmark::State& state) {
    RawScene scene;
    if (!scene.ok()) {
        state.SkipWithError("software renderer or textures not created");
        return;
    }
    for (auto _ : state) scene.draw();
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
    b->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
    if (windowDriver.empty()) b->UseRealTime();
}

// Keeps the median of each benchmark so the ratio can be printed after the table.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] =
                    windowDriver.empty() ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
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
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!makePictures()) return 1;
    for (auto* b : {benchmark::RegisterBenchmark("BM_EngineFrame", BM_EngineFrame),
                    benchmark::RegisterBenchmark("BM_EngineRenderOnly", BM_EngineRenderOnly),
                    benchmark::RegisterBenchmark("BM_EngineUpdateOnly", BM_EngineUpdateOnly),
                    benchmark::RegisterBenchmark("BM_RawSdlFrame", BM_RawSdlFrame)})
        configure(b);
    if (windowDriver.empty())
        std::printf("pixels that differ between the engine's frame and the raw draw: %ld of %d\n",
                    differingPixels(), kWidth * kHeight);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.medians;
    const char* measure = windowDriver.empty() ? "wall time" : "main-thread CPU";
    bool measured = m.count("BM_EngineFrame") && m.count("BM_RawSdlFrame") && m["BM_RawSdlFrame"] > 0;
    if (measured) {
        std::printf("on %s, %s: engine frame / raw SDL draw (medians): %.3f\n",
                    windowDriver.empty() ? "the off-screen software renderer" : windowDriver.c_str(), measure,
                    m["BM_EngineFrame"] / m["BM_RawSdlFrame"]);
        if (m.count("BM_EngineRenderOnly"))
            std::printf("engine render only / raw SDL draw (medians): %.3f\n",
                        m["BM_EngineRenderOnly"] / m["BM_RawSdlFrame"]);
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(pictures.dir, ec);
    return measured ? 0 : 1;
}
