// Lightning bolts drawn by midpoint displacement and redrawn on a repeating timer.
#include "game/lightning.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/runtime.h"

namespace lightning {

// Takes the last child each time, so the index stays valid while the group shrinks to nothing.
void Bolt::clearLines() {
    while (childCount() > 0) child(childCount() - 1)->remove();
}

// Splits the stretch at a midpoint pushed d / 2 either way on each axis, then does the same to
// both halves with half the push; only stretches with d below 1 become lines. With d = 10 the
// steps are 10, 5, 2.5, 1.25 and 0.625, so four splits give 16 lines.
void Bolt::segment(float ax, float ay, float bx, float by, float d) {
    if (d < 1) {
        auto line = platform::make<platform::Line>(this, platform::Point{ax, ay}, platform::Point{bx, by});
        line->outlineWidth = options_.outlineWidth;
        line->setOutlineColor(options_.color);
        return;
    }
    auto& random = platform::Runtime::current().device().random();
    float mx = (ax + bx) / 2 + (random.integer(0, 1) == 0 ? d / 2 : -d / 2);
    float my = (ay + by) / 2 + (random.integer(0, 1) == 0 ? d / 2 : -d / 2);
    segment(ax, ay, mx, my, d / 2);
    segment(bx, by, mx, my, d / 2);
}

void Bolt::draw() {
    float d = std::sqrt(x2_ * x2_ + y2_ * y2_) / 7;
    // The bolts of one drawing share their ends and differ only by their random midpoints.
    for (int i = 0; i < options_.bolts; ++i) segment(x1_, y1_, x2_, y2_, d);
}

// Ends the bolt early without calling onDone.
void Bolt::stop() {
    timer_.cancel();
    timer_ = {};
    clearLines();
}

std::shared_ptr<Bolt> drawLightning(platform::Group* parent, float x1, float y1, float x2, float y2,
                                    Options options, std::function<void()> onDone) {
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    if (!rt) return nullptr;
    auto bolt = platform::make<Bolt>(parent);
    bolt->x1_ = x1, bolt->y1_ = y1, bolt->x2_ = x2, bolt->y2_ = y2;
    bolt->options_ = options;
    bool drawn = !(x1 == x2 && y1 == y2);
    // The first drawing comes at once, not on a firing. With 3 drawings and a period of 100 the
    // bolts appear at 0, 100 and 200 ms, and the firing at 300 clears them and calls onDone.
    if (drawn) bolt->draw();
    int drawings = std::max(1, options.drawings);
    std::weak_ptr<Bolt> weak = bolt;
    // The bolt owns its timer: once it leaves the tree, nothing more is drawn and nothing is called.
    platform::TimerService& timers = options.clock ? options.clock->timers() : rt->timers();
    bolt->timer_ = timers.every(
        options.period,
        [weak, drawings, drawn, onDone = std::move(onDone)](platform::TimerEvent& e) {
            auto self = weak.lock();
            if (!self || self->isRemoved()) return;
            if (drawn) self->clearLines();
            if (e.count >= drawings) {
                if (onDone) onDone();
                return;
            }
            if (drawn) self->draw();
        },
        drawings, bolt);
    return bolt;
}

}  // namespace lightning
