// The level select's pagers: turning pages with a slide, following the finger, and the swipe decision.
#include "ui/pager.h"

#include <algorithm>
#include <cmath>

#include "app/application.h"
#include "common/display_helpers.h"
#include "ui/buttons.h"
#include "platform/animation.h"
#include "platform/runtime.h"
#include "app/sounds.h"

namespace pager {

namespace {

using platform::Runtime;

constexpr double kSlideMs = 400;
constexpr float kSwipeDistance = 30;  // a release farther than this from the touch's start turns a page

std::shared_ptr<platform::Image> picture(platform::Group* parent, const char* file, float w, float h) {
    return platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
}

}  // namespace

Pager::Pager(platform::Group& parent, const Options& o) : pageCount(o.pages), width_(o.width), tag_(o.tag) {
    container = platform::make<platform::Container>(&parent, o.width, o.height);
    // The surface is never drawn but still catches the fingers that land between the pages' contents.
    touchSurface = o.surface ? o.surface : buttons::newTouchSurface(container.get(), o.width, o.height);
    strip = platform::make<platform::Group>(container.get());
    navigation = platform::make<platform::Group>(o.navParent ? o.navParent : container.get());
    navigation->y = o.navY;
    const float first = -o.dotGap * float(std::max(0, pageCount - 1)) / 2;
    for (int p = 0; p < pageCount; ++p) {
        auto dot = picture(navigation.get(), "images/nav2.png", o.dotWidth, o.dotHeight);
        dot->x = first + o.dotGap * float(p);
        dots_.push_back(dot);
    }
    if (pageCount > 0) navCurrent_ = picture(navigation.get(), "images/nav1.png", o.dotWidth, o.dotHeight);
    markDot();
}

void Pager::markDot() {
    if (navCurrent_ && pos >= 1 && pos <= int(dots_.size())) navCurrent_->x = dots_[size_t(pos - 1)]->x;
}

void Pager::placeAt(int page) {
    pos = std::clamp(page, 1, std::max(1, pageCount));
    Runtime::current().animations().cancel(strip.get());
    isStartMove = false;
    strip->x = restingX();
    markDot();
}

void Pager::slideTo(float x, std::function<void()> onDone) {
    Runtime::current().animations().cancel(strip.get());
    isStartMove = true;
    platform::Tween t;
    t.x = x;
    t.time = kSlideMs;
    t.easing = platform::easing::outExpo;
    t.tag = tag_;
    // The strip is the box's child, so these run only while the pager's objects are alive.
    t.onComplete = [this, onDone = std::move(onDone)] {
        isStartMove = false;
        if (onDone) onDone();
    };
    t.onCancel = [this] { isStartMove = false; };
    Runtime::current().animations().animate(strip, t);
}

void Pager::turn(int direction, std::function<void()> onDone) {
    const int left = pos;
    pos = std::clamp(pos + (direction > 0 ? 1 : -1), 1, std::max(1, pageCount));
    markDot();
    if (onTurn) onTurn();
    slideTo(restingX(), [this, left, onDone = std::move(onDone)] {
        if (onLanded && pos != left) onLanded(left);
        if (onDone) onDone();
    });
}

void Pager::attach() {
    display_helpers::claimListener(
        "touch", touchSurface, platform::typed<platform::TouchEvent>([this](auto& e) { return onTouch(e); }));
}

void Pager::detach() {
    display_helpers::releaseListener("touch", touchSurface);
}

float Pager::localX(float contentX) const {
    return container->fromScreen({contentX, 0}).x;
}

void Pager::takeOver(const platform::TouchEvent& e) {
    Runtime::current().input().setFocus(touchSurface, e.id);
    // A finger that lands on a sliding strip catches it where it is.
    Runtime::current().animations().cancel(strip.get());
    lastX_ = localX(e.x);
}

bool Pager::onTouch(platform::TouchEvent& e) {
    if (e.phase == "began") {
        takeOver(e);
        return true;
    }
    if (e.phase == "moved") {
        const float x = localX(e.x);
        strip->x += x - lastX_;
        lastX_ = x;
        return true;
    }
    sounds::playSound("click", sound_channels::channel::click, true);
    const float moved = e.x - e.xStart;
    if (std::fabs(moved) > kSwipeDistance && pageCount >= 1) {
        // The finger moving left brings the next page in from the right.
        turn(moved < 0 ? 1 : -1);
    } else {
        // A short drag leaves the strip off its page; it slides back instead of staying askew.
        slideTo(restingX(), {});
    }
    Runtime::current().input().setFocus(nullptr, e.id);
    return true;
}

}  // namespace pager
