// Text in a TrueType font through SDL_ttf.
#include "platform/text.h"

#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/render.h"

namespace platform {

namespace {

// Fonts live for the whole process: every runtime and renderer shares them.
TTF_Font* openFont(const std::string& path, int size) {
    // Guards both the font map and the library's start-up, since callers share them.
    static std::mutex mutex;
    // Never destroyed: the fonts stay open until the process ends, and stay reachable for leak checkers.
    static auto& fonts = *new std::map<std::pair<std::string, int>, TTF_Font*>();
    std::lock_guard lock(mutex);
    // A failed start is not remembered, so the next call tries again.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        std::fprintf(stderr, "font engine not started: %s\n", TTF_GetError());
        return nullptr;
    }
    auto key = std::make_pair(path, size);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) std::fprintf(stderr, "font not loaded: %s (%s)\n", path.c_str(), TTF_GetError());
    // A failed load is stored as null too, so a missing font is reported once per size and not
    // opened again.
    fonts.emplace(key, f);
    return f;
}

// Returns null for a missing font or empty text; otherwise the caller owns the surface.
SDL_Surface* renderText(TTF_Font* font, const std::string& text, float wrapWidth, Text::Align align) {
    if (!font || text.empty()) return nullptr;
    // Glyphs are drawn white so that the colour can be applied when the texture is drawn; changing
    // it needs no new texture.
    SDL_Color white{255, 255, 255, 255};
    // The single-line call doesn't break at newlines, so text containing one takes the wrapped
    // path even without a width. There, width 0 breaks only at newlines.
    bool multiline = wrapWidth > 0 || text.find('\n') != std::string::npos;
    if (!multiline) return TTF_RenderUTF8_Blended(font, text.c_str(), white);
    // Alignment is a setting of the font, which other texts share through the cache, so it is set
    // before each wrapped rendering.
    TTF_SetFontWrappedAlign(font, align == Text::Align::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                  : align == Text::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                : TTF_WRAPPED_ALIGN_LEFT);
    return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                          wrapWidth > 0 ? static_cast<uint32_t>(wrapWidth) : 0);
}

}  // namespace

Text::Text(std::string text, std::string fontPath, float fontSize, float wrapWidth, Align align)
    : text_(std::move(text)),
      fontPath_(std::move(fontPath)),
      fontSize_(fontSize),
      wrapWidth_(wrapWidth),
      align_(align),
      id_(newTextureKey()) {
    measure();
}

void Text::setText(std::string text) {
    // Unchanged text keeps its version, so the cached texture stays valid and nothing is measured
    // again.
    if (text == text_) return;
    text_ = std::move(text);
    ++version_;
    measure();
}

void Text::measure() {
    // Cleared first, so a failed font or rendering leaves an empty size instead of the old one.
    w_ = h_ = 0;
    // Sizes are rounded to whole points and kept at 1 or more: 29.5 opens 30, and 0.2 opens 1.
    // drawSelf() must use the same rule to match these measurements.
    TTF_Font* font = openFont(fontPath_, std::max(1, static_cast<int>(std::lround(fontSize_))));
    if (!font) return;
    // Empty text has no width but keeps the height of a line.
    if (text_.empty()) {
        h_ = static_cast<float>(TTF_FontHeight(font));
        return;
    }
    // Measuring through the renderer's own layout keeps wrapped sizes exact.
    if (SDL_Surface* s = renderText(font, text_, wrapWidth_, align_)) {
        w_ = static_cast<float>(s->w);
        h_ = static_cast<float>(s->h);
        SDL_FreeSurface(s);
    }
}

Bounds Text::localBounds() const {
    return Bounds{-anchorX * w_, -anchorY * h_, (1 - anchorX) * w_, (1 - anchorY) * h_};
}

void Text::drawSelf(Renderer& r, const Transform& t, float alpha) {
    if (text_.empty()) return;
    // The callback renders from the current text; id_ and version_ tell the cache which rendering
    // is wanted.
    SDL_Texture* tex = r.cachedTexture(id_, version_, [&] {
        return renderText(openFont(fontPath_, std::max(1, static_cast<int>(std::lround(fontSize_)))), text_,
                          wrapWidth_, align_);
    });
    r.drawTexture(tex, nullptr, t, localBounds(), color, alpha);
}

}  // namespace platform
