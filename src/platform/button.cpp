// The image button: pictures resolved once, touch tracking with focus, and callbacks that may remove the
// button.
#include "platform/button.h"

#include <cstdio>

#include "platform/runtime.h"

namespace platform {

namespace {
std::shared_ptr<Image> makePicture(Group* parent, const std::string& name, BaseDir base, float w, float h) {
    std::string path;
    if (auto* rt = Runtime::currentOrNull()) {
        if (auto p = rt->files().path(name, base)) path = p->string();
    }
    if (path.empty()) std::fprintf(stderr, "button picture refused: \"%s\"\n", name.c_str());
    return make<Image>(parent, path, w, h);
}
}  // namespace

ImageButton::ImageButton(ImageButtonOptions options) : onEvent(std::move(options.onEvent)) {
    // Anchors place the pictures' box like those of a single picture.
    childrenFollowAnchor = true;
    defaultImage_ = makePicture(this, options.defaultFile, options.baseDir, options.width, options.height);
    if (!options.overFile.empty())
        overImage_ = makePicture(this, options.overFile, options.baseDir, options.width, options.height);
    refreshLook();
    // The listener lives on the button itself, so it is dropped with the button and never outlives it.
    addEventListener("touch", typed<TouchEvent>([this](TouchEvent& e) { return onTouch(e); }));
}

void ImageButton::setEnabled(bool enabled) {
    enabled_ = enabled;
    // A touch in progress is dropped, but the button keeps its focus: the rest of it is swallowed here
    // instead of reaching whatever lies under the finger without a beginning.
    if (!enabled) tracking_ = false;
    refreshLook();
}

void ImageButton::setPressed(bool pressed) {
    pressedByCode_ = pressed;
    refreshLook();
}

bool ImageButton::showsPressed() const {
    return enabled_ && (pressedByCode_ || (tracking_ && fingerInside_));
}

void ImageButton::refreshLook() {
    bool pressed = showsPressed() && overImage_;
    defaultImage_->isVisible = !pressed;
    if (overImage_) overImage_->isVisible = pressed;
}

bool ImageButton::isInside(const TouchEvent& e) const {
    return localBounds().contains(fromScreen({e.x, e.y}));
}

void ImageButton::report(TouchEvent& e) {
    // A copy, so a callback that replaces onEvent (or removes the button) does not pull it from under itself.
    if (ButtonListener cb = onEvent) cb(e, *this);
}

bool ImageButton::onTouch(TouchEvent& e) {
    if (!enabled_) return true;
    if (e.phase == "began") {
        // A second finger on a held button is ignored. A touch whose end never came here (code took its
        // focus away) must not leave the button stuck, so only a live touch counts.
        if (tracking_ && e.id != touchId_ && Runtime::current().input().isTouching(touchId_)) return true;
        tracking_ = true;
        fingerInside_ = true;
        touchId_ = e.id;
        Runtime::current().input().setFocus(shared_from_this(), e.id);
        refreshLook();
        report(e);
        return true;
    }
    // Touches that began elsewhere and slide over the button are not ours to report.
    if (!tracking_ || e.id != touchId_) return true;
    fingerInside_ = isInside(e);
    if (e.phase == "moved") {
        refreshLook();
        report(e);
        return true;
    }
    tracking_ = false;
    refreshLook();
    TouchEvent last = e;
    last.phase = e.phase == "ended" && fingerInside_ ? "ended" : "cancelled";
    report(last);
    return true;
}

}  // namespace platform
