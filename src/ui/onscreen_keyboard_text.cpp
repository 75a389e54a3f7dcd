// The text the keyboard types into, and the one-line text box that holds it.
#include <cmath>
#include <numbers>

#include "ui/onscreen_keyboard.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace onscreen_keyboard {

namespace {

platform::Color rgba(float r, float g, float b, float a) {
    return {r, g, b, a};
}

// A few swings that die away and end where they began, for a tween that moves by its amplitude.
double dyingSwing(double t) {
    return std::sin(t * 6 * std::numbers::pi) * (1 - t);
}

}  // namespace

TextObject::TextObject(const Options& options) : fontSize_(options.fontSize) {
    if (options.bmfFont) {
        bitmap_text::TextOptions t;
        t.size = options.bmfSize;
        t.base = options.base;
        t.space = options.space;
        t.lineHeight = options.lineHeight;
        t.align = options.align;
        if (options.widthText) t.width = *options.widthText - 10;
        bmf_ = bitmap_text::newText("", options.bmfFont, t);
        // Placed by its line, not by its glyphs, so that the text does not bob as letters come and go.
        bmf_->childrenFollowAnchor = false;
        view_ = bmf_;
    } else {
        auto& rt = platform::Runtime::current();
        std::string font = options.font.empty() ? rt.resourcePath("fonts/DejaVuSans.ttf") : options.font;
        view_ = std::make_shared<platform::Text>("", font, options.fontSize);
    }
    view_->anchorX = 0;
    view_->anchorY = 0.5f;
    setTextColor();
}

void TextObject::setText(std::string_view text) {
    buffer = std::string(text);
    if (bmf_) {
        bmf_->setText(buffer);
    } else {
        static_cast<platform::Text&>(*view_).setText(buffer);
    }
    alignInBox(0);
}

bool TextObject::canDraw(std::string_view character) const {
    if (!bmf_) return true;
    const bitmap_text::FontHandle& font = bmf_->font();
    return font && font->showsAll(character);
}

void TextObject::setTextColor(float r, float g, float b, float a) {
    color = rgba(r, g, b, a);
    if (bmf_) {
        bmf_->setFillColor(r, g, b, a);
    } else {
        static_cast<platform::Text&>(*view_).setFillColor(color);
    }
}

float TextObject::shownWidth() const {
    return view_->width() * view_->scaleX;
}

void TextObject::alignInBox(float reserve) {
    if (!widthBox) return;
    float w = shownWidth();
    bool fits = reserve > 0 ? w + reserve < *widthBox : w <= *widthBox;
    // The beginning is clipped so that the end, where the typing goes on, stays in view.
    view_->x = fits ? -*widthBox / 2 : *widthBox / 2 - reserve - w;
}

void TextBox::setBackgroundColor(float r, float g, float b, float a) {
    bg->setFillColor(rgba(r, g, b, a));
}

void TextBox::setFocus() {
    if (auto k = keyboard_.lock(); k && text->enabled) k->bindInput(text);
}

void TextBox::shake() {
    shake_.cancel();
    container->x = 0;
    platform::Tween t;
    t.x = 9;  // the widest swing
    t.delta = true;
    t.time = kShakeMs;
    t.easing = dyingSwing;
    // The tween itself would end at the widest swing.
    t.onComplete = t.onCancel = [c = std::weak_ptr(container)] {
        if (auto locked = c.lock()) locked->x = 0;
    };
    shake_ = platform::Runtime::current().animations().animate(container, std::move(t));
}

std::shared_ptr<TextBox> newTextBox(const TextBox::Options& options) {
    if (!options.keyboard) return nullptr;
    auto box = std::make_shared<TextBox>();
    box->keyboard_ = options.keyboard;
    box->bg = platform::make<platform::Rect>(box.get(), options.width, options.height);
    // A hidden background still takes the touch that opens the keyboard.
    if (options.hideBackground) box->bg->setFillColor({1, 1, 1, 0.005f});
    float inner = std::max(0.f, options.width - 2 * options.padding);
    box->container = platform::make<platform::Container>(box.get(), inner, options.height);
    box->text = std::make_shared<TextObject>(options.text);
    box->text->type = options.type;
    box->text->maxBytes = options.maxBytes;
    box->text->widthBox = inner;
    box->container->insert(box->text->view());
    box->text->alignInBox(0);
    // The text's "userInput" events are the box's own.
    std::weak_ptr<TextBox> weakBox = box;
    box->text->view()->addEventListener("userInput", [weakBox](platform::Event& e) {
        if (auto b = weakBox.lock()) {
            const nlohmann::json& data = static_cast<platform::CustomEvent&>(e).data;
            if (data.value("status", "") == "refused") b->shake();
            platform::CustomEvent own("userInput", data);
            b->dispatchEvent(own);
        }
        return false;
    });
    options.keyboard->registerInput(box->bg, box->text);
    return box;
}

}  // namespace onscreen_keyboard
