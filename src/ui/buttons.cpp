// Small touch buttons: pictures resolved once, one touch behaviour for both kinds, and the pressed look.
#include "ui/buttons.h"

#include <cstdio>

#include "platform/input.h"
#include "platform/runtime.h"
#include "ui/focus.h"

namespace buttons {

namespace {

// Turns a picture name into a full path. An empty name means no picture and gives "" silently; a
// name that files() refuses, or one asked for while no runtime exists, also gives "" but leaves a
// line on stderr.
std::string picturePath(const std::string& name, platform::BaseDir base) {
    if (name.empty()) return "";
    if (auto* rt = platform::Runtime::currentOrNull())
        if (auto p = rt->files().path(name, base)) return p->string();
    std::fprintf(stderr, "button picture refused: \"%s\"\n", name.c_str());
    return "";
}

}  // namespace

// Without a callback no listener is added, so onTouch never runs and setEnabled changes nothing
// for touches. self must be the very object this TouchButton is part of: the listener keeps both
// as plain pointers and relies on them dying together.
void TouchButton::attachTouch(platform::DisplayObject& self, TouchCallback onEvent) {
    if (!onEvent) return;
    onEvent_ = std::move(onEvent);
    // The listener sits on the button itself and is dropped with it, so it never outlives what it points to.
    self.addEventListener("touch", platform::typed<platform::TouchEvent>(
                                       [this, &self](platform::TouchEvent& e) { return onTouch(self, e); }));
}

bool TouchButton::onTouch(platform::DisplayObject& self, platform::TouchEvent& e) {
    // A disabled button still answers true, so the touch is used up here and the callback hears
    // nothing.
    if (!isEnabled_) return true;
    auto& input = platform::Runtime::current().input();
    if (e.phase == "began") {
        // Capturing the touch by its id brings its later phases here even after the finger has
        // left the button. shared_from_this needs a button held by a shared_ptr, which is so once
        // the newXxx functions have returned.
        input.setFocus(self.shared_from_this(), e.id);
        isFocus_ = true;
    } else if (e.phase != "moved" && isFocus_) {
        // Any phase but "began" and "moved" ends the press. The edges count as inside: with xMax
        // 180, a release at x 180 keeps its phase and one at 181 becomes "cancelled". The event
        // itself is changed, so the callback reads the new phase.
        platform::Bounds b = self.screenBounds();
        if (e.x < b.xMin || e.x > b.xMax || e.y < b.yMin || e.y > b.yMax) e.phase = "cancelled";
        // The capture is given up before the callback runs, so a callback that removes the button
        // or opens something else finds the touch free.
        input.setFocus(nullptr, e.id);
        isFocus_ = false;
    }
    // A copy, so a callback that removes the button does not pull its own function from under itself.
    if (TouchCallback cb = onEvent_) cb(e);
    return true;
}

// The Image base is built before the members, so path1_ can copy the path it has already resolved.
// path2_ is resolved here too, which leaves showPicture a plain swap of strings.
TwoPictureButton::TwoPictureButton(const ButtonOptions& options)
    : platform::Image(picturePath(options.image1, options.baseDir), options.width, options.height),
      path1_(path),
      path2_(picturePath(options.image2, options.baseDir)) {
    attachTouch(*this, options.onEvent);
}

void TwoPictureButton::showPicture(int index) {
    if (index == 1) path = path1_;
    if (index == 2) path = path2_;
}

// A background picture wins over a shape; with neither, the label alone makes up the button. The
// background goes in first so that the text lies in front of it.
Button::Button(const ButtonOptions& options) {
    childrenFollowAnchor = true;
    if (!options.background.empty()) {
        background_ = platform::make<platform::Image>(this, picturePath(options.background, options.baseDir),
                                                      options.width, options.height);
    } else if (options.shape == "rect" || options.shape == "circle") {
        std::shared_ptr<platform::DisplayObject> shape;
        if (options.shape == "rect") {
            auto r = platform::make<platform::Rect>(this, options.width, options.height);
            if (options.fillColor) r->setFillColor(*options.fillColor);
            shape = r;
        } else {
            auto c = platform::make<platform::Circle>(this, options.radius);
            if (options.fillColor) c->setFillColor(*options.fillColor);
            shape = c;
        }
        // A clear shape is still the button's face.
        shape->takesHiddenTouches = true;
        background_ = std::move(shape);
    }
    // Line height and paragraph width stay unset, so the label takes the font's line height and
    // does not wrap.
    bitmap_text::TextOptions t;
    t.size = options.fontSize;
    t.base = options.base;
    t.space = options.space;
    t.align = options.align;
    label_ = bitmap_text::newText(options.text, options.font, t);
    label_->x = options.textOffsetX;
    label_->y = options.textOffsetY;
    if (auto c = options.textColor) label_->setFillColor(c->r, c->g, c->b, c->a);
    insert(label_);
    attachTouch(*this, options.onEvent);
}

std::shared_ptr<TwoPictureButton> newTwoPictureButton(const ButtonOptions& options) {
    return std::make_shared<TwoPictureButton>(options);
}

std::shared_ptr<Button> newButton(const ButtonOptions& options) {
    return std::make_shared<Button>(options);
}

// Works from the resting values and not from the current ones, so repeated calls do not add up.
// With restX 200, scale 1 and shift 5, pressed gives x 205 and scale 0.95, and released gives 200
// and 1 again. The shrink is subtracted, so a scale of 2 becomes 1.95.
void PressLook::show(platform::DisplayObject& object, bool pressed) const {
    const float shrink = pressed ? kPressShrink : 0;
    const float moved = pressed ? shift : 0;
    object.x = restX + moved;
    object.y = restY + moved;
    object.scaleX = restXScale - shrink;
    object.scaleY = restYScale - shrink;
}

PressStep press(platform::DisplayObject& button, const PressLook& look, std::string_view phase, bool inside) {
    if (phase == "began") {
        look.show(button, true);
        return PressStep::Began;
    }
    if (phase == "moved") {
        // Sliding off the button shows it at rest, and sliding back on presses it again, without
        // any step for the owner.
        look.show(button, inside);
        return PressStep::None;
    }
    // inside is not read here: "ended" gives Released whatever it says, so a release that should
    // do nothing has to arrive under another phase, such as "cancelled".
    look.show(button, false);
    return phase == "ended" ? PressStep::Released : PressStep::None;
}

std::shared_ptr<platform::ImageButton> newImageButton(platform::Group& parent,
                                                      const ImageButtonOptions& options,
                                                      ImageButtonTouch onTouch, focus::KeyFocus* keyFocus) {
    platform::ImageButtonOptions look;
    look.defaultFile = options.picture;
    look.baseDir = options.baseDir;
    look.width = options.width;
    look.height = options.height;
    if (onTouch)
        look.onEvent = [onTouch = std::move(onTouch)](platform::TouchEvent& e, platform::ImageButton& b) {
            // The screen point is converted to the button's own coordinates first, because
            // localBounds knows nothing of where the button stands or how it is scaled.
            onTouch(b, e, b.localBounds().contains(b.fromScreen({e.x, e.y})));
        };
    auto button = std::make_shared<platform::ImageButton>(std::move(look));
    button->name = options.name;
    button->x = options.x;
    button->y = options.y;
    button->setEnabled(options.enabled);
    parent.insert(button);
    if (keyFocus) keyFocus->buttons.push_back(button);
    return button;
}

std::shared_ptr<platform::Rect> newTouchSurface(platform::Group* parent, float width, float height) {
    auto surface = platform::make<platform::Rect>(parent, width, height);
    // Both flags are needed: the first keeps the area from being drawn, the second lets it take
    // touches although hidden.
    surface->isVisible = false;
    surface->takesHiddenTouches = true;
    return surface;
}

}  // namespace buttons
