// Text in a TrueType font through SDL_ttf, laid out on one line or wrapped to a width.
#pragma once

#include <string>

#include "platform/display.h"

namespace platform {

class Text : public DisplayObject {
  public:
    enum class Align { Left, Center, Right };

    // fontPath is absolute; wrapWidth 0 keeps the text on one line (line breaks still break it).
    Text(std::string text, std::string fontPath, float fontSize, float wrapWidth = 0,
         Align align = Align::Left);

    void setText(std::string text);
    const std::string& text() const { return text_; }
    void setFillColor(Color c) { color = c; }
    Color color{1, 1, 1, 1};

    Bounds localBounds() const override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;

  private:
    void measure();
    std::string text_, fontPath_;
    float fontSize_, wrapWidth_;
    Align align_;
    float w_ = 0, h_ = 0;
    uint64_t id_;
    uint64_t version_ = 1;
};

}  // namespace platform
