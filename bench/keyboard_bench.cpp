// The on-screen keyboard: opening it for a name box (the panel and the first layout's keys built), a switch
// between layouts, and one frame (update and software render) with it open and closed.
#include <benchmark/benchmark.h>

#include <memory>

#include "dummy_drivers.h"
#include "common/key_controller.h"
#include "ui/onscreen_keyboard.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"

namespace {

struct World {
    std::unique_ptr<platform::Runtime> rt = platform::makeHeadlessRuntime();
    key_controller::State keys;
    bitmap_text::FontHandle font = bitmap_text::loadFont("bitfont/arial");

    std::shared_ptr<onscreen_keyboard::Keyboard> keyboard() {
        onscreen_keyboard::Options o;
        o.bmfFont = font;
        o.keyControllerOk = key_controller::Action::Select;
        return onscreen_keyboard::Keyboard::create(std::move(o));
    }
    std::shared_ptr<onscreen_keyboard::TextBox> box(const std::shared_ptr<onscreen_keyboard::Keyboard>& k) {
        onscreen_keyboard::TextBox::Options o;
        o.keyboard = k;
        o.width = 500;
        o.height = 70;
        o.text.bmfFont = font;
        o.text.bmfSize = 50;
        auto b = onscreen_keyboard::newTextBox(o);
        b->setText("Ann");
        rt->stage().insert(b);
        return b;
    }
};

void BM_OpenKeyboard(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        auto k = w.keyboard();
        auto b = w.box(k);
        b->setFocus();
        benchmark::DoNotOptimize(k->view()->childCount());
        state.PauseTiming();
        b->remove();
        k.reset();
        state.ResumeTiming();
    }
}

void BM_SwitchLayout(benchmark::State& state) {
    World w;
    auto k = w.keyboard();
    auto b = w.box(k);
    b->setFocus();
    w.rt->advance(300);
    platform::Point toSymbols = *k->keyCentre(".?123");
    for (auto _ : state) {
        // ".?123" and "ABC" stand on the same spot: each tap switches to the other layout.
        w.rt->input().queueTouch("began", toSymbols.x, toSymbols.y);
        w.rt->stepFrame();
        w.rt->input().queueTouch("ended", toSymbols.x, toSymbols.y);
        w.rt->stepFrame();
    }
}

// The same screen with the keyboard open (state.range(0) 1) and closed (0), so the difference is its cost.
void BM_FrameWithKeyboard(benchmark::State& state) {
    World w;
    auto k = w.keyboard();
    auto b = w.box(k);
    if (state.range(0) == 1) b->setFocus();
    w.rt->advance(300);
    auto& backend = platform::headlessBackend(*w.rt);
    for (auto _ : state) {
        w.rt->stepFrame();
        backend.renderFrame(*w.rt);
    }
}

}  // namespace

BENCHMARK(BM_OpenKeyboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithKeyboard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
