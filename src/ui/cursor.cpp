// The pointer cursor's arrow, press rings and sounds.
#include "ui/cursor.h"

#include "app/application.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "app/sounds.h"

namespace cursor {

namespace {

void playCursorSound(const char* name) {
    sounds::playSound(name, Cursor::kSoundChannel, true);
}

}  // namespace

// The ring animations' completion functions hold this, so they must be cancelled before the Cursor
// goes. Without a group or a runtime there is nothing left to cancel or remove.
Cursor::~Cursor() {
    if (!group || !platform::Runtime::currentOrNull()) return;
    auto& animations = platform::Runtime::current().animations();
    animations.cancel(cursor.get());
    for (auto& ring : circle) animations.cancel(ring.image.get());
    group->remove();
}

// Does nothing when already built or while no runtime exists, so it may be called again. The rings
// are made before the arrow, which therefore lies in front, and everything starts at opacity 0.
void Cursor::build() {
    if (group || !platform::Runtime::currentOrNull()) return;
    platform::Runtime& rt = platform::Runtime::current();
    group = platform::make<platform::Group>(&rt.stage());
    group->name = "cursor";
    for (auto& ring : circle) {
        ring.image =
            platform::make<platform::Image>(group.get(), rt.resourcePath("images/round.png"), 80.f, 80.f);
        ring.image->alpha = 0;
    }
    cursor = platform::make<platform::Image>(group.get(), rt.resourcePath("images/cursor.png"), 50.f, 67.f);
    cursor->anchorX = 0;
    cursor->anchorY = 0;  // the tip of the arrow is its position
    cursor->alpha = 0;
    followCorrectionFactors();
}

// Keeps the factors in each ring, because effectPress and clearPress scale from them. A running
// ring animation is cancelled first, since it would go on towards a scale worked out from the old
// factors.
void Cursor::followCorrectionFactors() {
    if (!cursor) return;
    const game::Application& a = game::application();
    for (auto& ring : circle) {
        platform::Runtime::current().animations().cancel(ring.image.get());
        ring.dxScale = a.widthCorrection;
        ring.dyScale = a.heightCorrection;
        ring.image->scaleX = ring.dxScale;
        ring.image->scaleY = ring.dyScale;
        ring.image->alpha = 0;
    }
    cursor->scaleX = a.widthCorrection;
    cursor->scaleY = a.heightCorrection;
}

void Cursor::show(float x, float y) {
    if (!cursor) {
        shown_ = true;
        return;
    }
    platform::Runtime& rt = platform::Runtime::current();
    group->moveToTop();
    // Must come before the arrow is moved below: a target other than its present place sounds
    // "select", the same place "click2".
    playCursorSound(cursor->x != x || cursor->y != y ? "select" : "click2");
    // Only a hidden arrow jumps to the target and fades in. One already shown stays where it is,
    // and setPosition slides it.
    if (!shown_) {
        cursor->x = x;
        cursor->y = y;
        fade_.cancel();
        platform::Tween t;
        t.alpha = 1;
        t.time = kFadeInMs;
        fade_ = rt.animations().animate(cursor, t);
        shown_ = true;
        platform::trace::line("cursor shown");
    }
    clearPress();
}

// Ends a press effect at once. The group check also guards the ring images, which are null until
// build.
void Cursor::clearPress() {
    if (!group) return;
    for (auto& ring : circle) {
        platform::Runtime::current().animations().cancel(ring.image.get());
        ring.image->alpha = 0;
        ring.image->scaleX = ring.dxScale;
        ring.image->scaleY = ring.dyScale;
    }
}

void Cursor::show() {
    if (!cursor) {
        shown_ = true;
        return;
    }
    show(cursor->x, cursor->y);
}

// For a hidden arrow show has already set the place, so the slide covers no distance; a visible
// one travels from where it was.
void Cursor::setPosition(float x, float y) {
    show(x, y);
    if (!cursor) return;
    platform::Tween t;
    t.x = x;
    t.y = y;
    t.time = kSlideMs;
    platform::Runtime::current().animations().animate(cursor, t);
}

void Cursor::hide() {
    if (!shown_) return;
    // Cleared even before build, so that the next show counts as a fresh one.
    shown_ = false;
    platform::trace::line("cursor hidden");
    if (!cursor) return;
    // The fade-in must not bring back an arrow hidden half-way through it.
    fade_.cancel();
    cursor->alpha = 0;
}

// Does nothing while the arrow is hidden or still fading in, and onDone is then not called.
void Cursor::effectPress(std::function<void()> onDone) {
    if (!cursor || cursor->alpha < 1) return;
    auto& animations = platform::Runtime::current().animations();
    struct Step {
        double delay, grow, time;
    };
    // Each ring waits, grows and then fades for 300 ms, so they finish at about 500, 600 and 700
    // ms. The last ring is thus the last to end, which is why it carries onDone. The table needs a
    // row for each ring in circle.
    static constexpr Step steps[3] = {{0, 1.4, 200}, {50, 1.2, 250}, {100, 1.0, 300}};
    for (size_t i = 0; i < circle.size(); ++i) {
        Ring& ring = circle[i];
        animations.cancel(ring.image.get());
        ring.image->x = cursor->x;
        ring.image->y = cursor->y;
        // Start and end both carry the correction factors: with dxScale 0.9 the first ring widens
        // from 0.27 to 1.26.
        ring.image->scaleX = 0.3f * ring.dxScale;
        ring.image->scaleY = 0.3f * ring.dyScale;
        ring.image->alpha = 1;
        platform::Tween grow;
        grow.scaleX = float(steps[i].grow) * ring.dxScale;
        grow.scaleY = float(steps[i].grow) * ring.dyScale;
        grow.delay = steps[i].delay;
        grow.time = steps[i].time;
        const bool last = i + 1 == circle.size();
        grow.onComplete = [this, i, last, onDone] {
            Ring& r = circle[i];
            platform::Tween fadeOut;
            fadeOut.alpha = 0;
            fadeOut.time = 300;
            fadeOut.onComplete = [this, i, last, onDone] {
                circle[i].image->scaleX = circle[i].dxScale;
                circle[i].image->scaleY = circle[i].dyScale;
                // Every ring holds a copy of onDone, but only the last calls it, so a finished
                // effect reports once.
                if (last && onDone) onDone();
            };
            platform::Runtime::current().animations().animate(r.image, fadeOut);
        };
        animations.animate(ring.image, grow);
    }
}

}  // namespace cursor
