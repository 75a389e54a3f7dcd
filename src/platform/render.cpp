// Drawing onto an SDL_Renderer in content units: a frame's draws are held, planned, then handed to SDL.
#include "platform/render.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr float kPi = 3.14159265358979f;
// Frames drawn as they came before the texture of still draws is let go.
constexpr int kStillTextureIdleFrames = 10;

// The whole number nearest to v, for v within reach of a draw; anything else comes back as it is. Near a
// whole number it agrees with std::round, without its library call on every draw.
float nearWhole(float v) {
    // The negated test also catches NaN, which fails every ordered comparison. Below 1e7 the value
    // fits an int64_t, so the cast is defined; adding half with the sign of v and cutting off the
    // fraction takes 48.7 to 49 and -48.7 to -49.
    if (!(std::fabs(v) < 1e7f)) return v;
    return static_cast<float>(static_cast<int64_t>(v + (v < 0 ? -0.5f : 0.5f)));
}

// Whole numbers that picked up float error in a matrix round trip (48.9999962 for 49) go back to the whole
// number: the software renderer cuts sizes down to whole pixels.
bool isWhole(float v) {
    return std::fabs(v - nearWhole(v)) < 1e-3f;
}

float snapWhole(float v) {
    float r = nearWhole(v);
    // The tolerance is a thousandth: 49.0004 goes to 49, while 49.01 stays as it is.
    return std::fabs(v - r) < 1e-3f ? r : v;
}

// SDL's software renderer overflows on coordinates far outside the screen and misbehaves on NaN; such a
// draw shows nothing anyway, so it is dropped.
bool withinReach(float v) {
    constexpr float kFarAway = 1e6f;  // content units
    return std::isfinite(v) && std::fabs(v) < kFarAway;
}
bool withinReach(const SDL_FRect& r) {
    return withinReach(r.x) && withinReach(r.y) && withinReach(r.w) && withinReach(r.h);
}
bool withinReach(std::vector<SDL_Vertex>::const_iterator from, std::vector<SDL_Vertex>::const_iterator to) {
    return std::all_of(
        from, to, [](const SDL_Vertex& v) { return withinReach(v.position.x) && withinReach(v.position.y); });
}

SDL_Color toSdl(Color c, float alpha) {
    Color a = c;
    a.a = c.a * alpha;
    return SDL_Color{a.r8(), a.g8(), a.b8(), a.a8()};
}
}  // namespace

Renderer::Renderer(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder)
    : sdl_(sdl), pictures_(sdl, std::move(decoder)) {
    // Only the software renderer pays for every blended pixel; a GPU blends the layers for next to nothing.
    SDL_RendererInfo info{};
    SDL_Window* window = SDL_RenderGetWindow(sdl_);
    if (window && SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0)
        stillFormat_ =
            textureFormatsFor((info.flags & SDL_RENDERER_SOFTWARE) != 0, SDL_GetWindowPixelFormat(window))
                .opaque;
}

Renderer::~Renderer() {
    if (stillTexture_) SDL_DestroyTexture(stillTexture_);
}

void Renderer::beginFrame(Color clear) {
    pixelsDrawn_ = 0;
    drawCalls_ = 0;
    clips_.clear();
    list_.clear();
    clear_ = clear;
    float sx = 1, sy = 1;
    SDL_GetRendererOutputSize(sdl_, &outW_, &outH_);
    SDL_RenderGetScale(sdl_, &sx, &sy);
    screen_ = Bounds{0, 0, outW_ / sx, outH_ / sy};
    view_.scaleX = sx;
    view_.scaleY = sy;
    pictures_.beginFrame(outW_, outH_, sx, sy);
    applyClip();
}

void Renderer::endFrame() {
    submit();
    pictures_.endFrame();
}

void Renderer::drawImage(const std::string& path, const SDL_Rect* src, const Transform& t, Bounds localDst,
                         Color tint, float alpha) {
    if (const Picture* p = picture(path)) drawPicture(*p, src, t, localDst, tint, alpha);
}

void Renderer::drawPicture(const Picture& p, const SDL_Rect* src, const Transform& t, Bounds localDst,
                           Color tint, float alpha, SDL_BlendMode blend, DrawMemo* memo) {
    pictures_.markDrawn(p);
    SDL_Rect want = src ? *src : SDL_Rect{0, 0, p.width, p.height};
    if (memo) {
        const DrawMemo::Inputs in{.picture = &p,
                                  .epoch = pictures_.epoch(),
                                  .t = t,
                                  .src = want,
                                  .dst = localDst,
                                  .tint = tint,
                                  .alpha = alpha,
                                  .blend = blend,
                                  .view = view_};
        if (memo->filled && (memo->inputs == in || reframe(*memo, in, p))) {
            pictures_.markSizeDrawn(p, memo->draw.tex);
            if (memo->queued) pictures_.noteDrawnScale(p, want, t, localDst);
            queueAgain(*memo);
            return;
        }
        memo->inputs = in;
        memo->filled = true;
        memo->queued = false;
    }
    if (!p.texture || localDst.empty()) return;
    SDL_Rect shown;
    if (want.w <= 0 || want.h <= 0 || !intersect(want, p.kept, shown)) return;
    const Picture* use = &pictures_.textureAt(p, pictures_.noteDrawnScale(p, want, t, localDst));
    // The local box shrinks with the source, so the kept part lands where it stood in the whole file.
    float fx = localDst.width() / static_cast<float>(want.w),
          fy = localDst.height() / static_cast<float>(want.h);
    Bounds dst{localDst.xMin + static_cast<float>(shown.x - want.x) * fx,
               localDst.yMin + static_cast<float>(shown.y - want.y) * fy,
               localDst.xMin + static_cast<float>(shown.x + shown.w - want.x) * fx,
               localDst.yMin + static_cast<float>(shown.y + shown.h - want.y) * fy};
    SDL_Rect inTexture{shown.x - p.kept.x, shown.y - p.kept.y, shown.w, shown.h};
    if (use->texelsX != 1 || use->texelsY != 1) {
        auto onTexture = [](int v, float texels) {
            return static_cast<int>(std::lround(static_cast<float>(v) * texels));
        };
        const int x0 = onTexture(inTexture.x, use->texelsX), y0 = onTexture(inTexture.y, use->texelsY);
        inTexture = SDL_Rect{x0, y0, std::max(1, onTexture(inTexture.x + inTexture.w, use->texelsX) - x0),
                             std::max(1, onTexture(inTexture.y + inTexture.h, use->texelsY) - y0)};
    }
    if (blend == SDL_BLENDMODE_BLEND && p.opaque && tint.a * alpha >= 1) blend = SDL_BLENDMODE_NONE;
    const Draw* d = queueTexture(use->texture, &inTexture, t, dst, tint, alpha, blend, use);
    if (memo && d) {
        memo->draw = *d;
        memo->queued = true;
    }
}

void Renderer::drawTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst,
                           Color tint, float alpha, SDL_BlendMode blend) {
    queueTexture(tex, src, t, localDst, tint, alpha, blend, nullptr);
}

bool Renderer::redraw(DrawMemo& memo, const Transform& t, Color tint, float alpha) {
    if (!memo.filled) return false;
    DrawMemo::Inputs in = memo.inputs;
    in.epoch = pictures_.epoch();
    in.t = t;
    in.tint = tint;
    in.alpha = alpha;
    in.view = view_;
    if (!(in == memo.inputs)) return false;
    const auto* p = static_cast<const Picture*>(memo.inputs.picture);
    pictures_.markDrawn(*p);
    pictures_.markSizeDrawn(*p, memo.draw.tex);
    if (memo.queued) pictures_.noteDrawnScale(*p, memo.inputs.src, t, memo.inputs.dst);
    queueAgain(memo);
    return true;
}

bool Renderer::reframe(DrawMemo& memo, const DrawMemo::Inputs& in, const Picture& p) const {
    if (!memo.queued || p.opaqueCount != 0 || p.texelsX != 1 || p.texelsY != 1) return false;
    const SDL_Rect& was = memo.inputs.src;
    if (in.src.w != was.w || in.src.h != was.h) return false;
    DrawMemo::Inputs same = in;
    same.src = was;
    if (!(same == memo.inputs)) return false;
    auto kept = [&](const SDL_Rect& r) {
        return r.x >= p.kept.x && r.y >= p.kept.y && r.x + r.w <= p.kept.x + p.kept.w &&
               r.y + r.h <= p.kept.y + p.kept.h;
    };
    if (!kept(in.src) || !kept(was)) return false;
    memo.inputs.src = in.src;
    memo.draw.src = SDL_Rect{in.src.x - p.kept.x, in.src.y - p.kept.y, in.src.w, in.src.h};
    return true;
}

void Renderer::queueAgain(const DrawMemo& memo) {
    if (!memo.queued) return;
    list_.add(memo.draw);
    // Clip indices count within one frame's list, so the remembered one may mean another clip now.
    // The comparison of views has already shown that the clipped boxes are the same.
    list_.draws().back().clip = clipIndex_;
}

Renderer::DeviceBox Renderer::device(float x0, float y0, float x1, float y1) const {
    // Without snapping, a tiny float error past a pixel edge would add a whole pixel to outerBox
    // or take one from innerBox.
    return DeviceBox{snapWhole(x0 * view_.scaleX), snapWhole(y0 * view_.scaleY), snapWhole(x1 * view_.scaleX),
                     snapWhole(y1 * view_.scaleY)};
}

// The pixels a draw may touch, rounded outward: 10.2 to 20.1 becomes 10 to 21. Draws with an empty
// result are dropped, so the box may be too large but must not be too small.
SDL_Rect Renderer::outerBox(const DeviceBox& b) const {
    SDL_Rect r{static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)), 0, 0};
    r.w = static_cast<int>(std::ceil(b.x1)) - r.x;
    r.h = static_cast<int>(std::ceil(b.y1)) - r.y;
    SDL_Rect out{0, 0, 0, 0};
    if (r.w > 0 && r.h > 0) intersect(r, view_.outer, out);
    return out;
}

SDL_Rect Renderer::innerBox(const DeviceBox& b) const {
    // Whole pixels inside the box, and inside what the software renderer paints: it cuts the position and the
    // size down to whole pixels each on its own.
    auto span = [](float from, float to, int& start, int& length) {
        // From 10.6 to 20.4 the first whole pixel is 11. The renderer cuts the position to 10 and
        // the size 9.8 to 9, so it paints up to 19 and not 20, and the length is 8.
        start = static_cast<int>(std::ceil(from));
        int end = std::min(static_cast<int>(std::floor(to)),
                           static_cast<int>(std::floor(from)) + static_cast<int>(std::floor(to - from)));
        length = end - start;
    };
    SDL_Rect r;
    span(b.x0, b.x1, r.x, r.w);
    span(b.y0, b.y1, r.y, r.h);
    SDL_Rect out{0, 0, 0, 0};
    if (r.w > 0 && r.h > 0) intersect(r, view_.inner, out);
    return out;
}

const Draw* Renderer::queueTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst,
                                   Color tint, float alpha, SDL_BlendMode blend, const Picture* hiding) {
    if (!tex || localDst.empty()) return nullptr;
    const bool snapToTexels = hiding && (hiding->texelsX != 1 || hiding->texelsY != 1);
    SDL_Color c = toSdl(tint, alpha);
    if (c.a == 0) return nullptr;
    // SDL draws a rectangle turned about its centre: find where the local box's centre lands and how large
    // the box becomes, then let the sign of each scale pick the flip.
    Point centre = t.apply({(localDst.xMin + localDst.xMax) / 2, (localDst.yMin + localDst.yMax) / 2});
    float sx = t.scaleX(), sy = t.scaleY();
    float w = snapWhole(localDst.width() * sx), h = snapWhole(localDst.height() * std::fabs(sy));
    SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    if (!withinReach(dst)) return nullptr;
    // Held in device pixels from here on: SDL draws the frame unscaled, so a texture made at the window's
    // scale lands texel for pixel.
    SDL_FRect onDevice{snapWhole(dst.x * view_.scaleX), snapWhole(dst.y * view_.scaleY),
                       snapWhole(dst.w * view_.scaleX), snapWhole(dst.h * view_.scaleY)};
    Draw d;
    d.kind = Draw::Kind::Texture;
    d.tex = tex;
    d.color = c;
    d.blend = blend;
    d.flip = sy < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    d.clip = clipIndex_;
    if (src) {
        d.src = *src;
    } else {
        d.src = SDL_Rect{0, 0, 0, 0};
        SDL_QueryTexture(tex, nullptr, nullptr, &d.src.w, &d.src.h);
    }
    if (t.axisAligned() && t.a > 0) {
        d.area = visibleArea(Bounds{dst.x, dst.y, dst.x + dst.w, dst.y + dst.h});
        // A texture made at the window's scale is within a pixel of its size there (its parts are rounded
        // to whole texels): it is drawn at that size on whole pixels about the same centre, rather than
        // filtered again.
        if (snapToTexels && std::fabs(onDevice.w - static_cast<float>(d.src.w)) <= 1.01f &&
            std::fabs(onDevice.h - static_cast<float>(d.src.h)) <= 1.01f) {
            onDevice = SDL_FRect{nearWhole(onDevice.x + (onDevice.w - static_cast<float>(d.src.w)) / 2),
                                 nearWhole(onDevice.y + (onDevice.h - static_cast<float>(d.src.h)) / 2),
                                 static_cast<float>(d.src.w), static_cast<float>(d.src.h)};
        }
        d.dst = onDevice;
        const DeviceBox onScreen{onDevice.x, onDevice.y, onDevice.x + onDevice.w, onDevice.y + onDevice.h};
        d.box = outerBox(onScreen);
        // Texels that land one to one on whole device pixels look the same filtered or not, and unfiltered
        // costs far less on a renderer without a GPU. Such a draw can also be cut to a part of itself.
        bool oneToOne = std::fabs(onDevice.w - static_cast<float>(d.src.w)) < 1e-3f &&
                        std::fabs(onDevice.h - static_cast<float>(d.src.h)) < 1e-3f && isWhole(onDevice.x) &&
                        isWhole(onDevice.y);
        d.scale = oneToOne ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
        d.cuttable = oneToOne && d.flip == SDL_FLIP_NONE;
        if (c.a == 255 && blend == SDL_BLENDMODE_NONE) {
            d.hides[0] = innerBox(onScreen);
            d.hidesCount = 1;
        } else if (hiding && c.a == 255 && blend == SDL_BLENDMODE_BLEND) {
            hideWith(d, *hiding, oneToOne);
        }
    } else {
        d.dst = onDevice;
        d.area = static_cast<double>(w) * h;
        d.angle = snapWhole(t.rotationDeg());
        Bounds turned = transformBounds(t, localDst);
        d.box = outerBox(device(turned.xMin - 1, turned.yMin - 1, turned.xMax + 1, turned.yMax + 1));
    }
    if (d.box.w <= 0 || d.box.h <= 0) return nullptr;
    list_.add(d);
    return &list_.draws().back();
}

// The opaque rectangles of a picture where this draw puts them. Filtering blends a texel with its
// neighbours, so a draw that is not one to one gives up a texel along each edge.
void Renderer::hideWith(Draw& d, const Picture& p, bool oneToOne) const {
    const float texelW = d.dst.w / static_cast<float>(d.src.w),
                texelH = d.dst.h / static_cast<float>(d.src.h);
    const float marginX = oneToOne ? 0 : texelW, marginY = oneToOne ? 0 : texelH;
    for (uint8_t i = 0; i < p.opaqueCount; ++i) {
        SDL_Rect r;
        if (!intersect(p.opaqueRects[i], d.src, r)) continue;
        float x0 = d.dst.x + static_cast<float>(r.x - d.src.x) * texelW;
        float y0 = d.dst.y + static_cast<float>(r.y - d.src.y) * texelH;
        if (d.flip == SDL_FLIP_VERTICAL)
            y0 = d.dst.y + static_cast<float>(d.src.y + d.src.h - r.y - r.h) * texelH;
        SDL_Rect box =
            innerBox(DeviceBox{x0 + marginX, y0 + marginY, x0 + static_cast<float>(r.w) * texelW - marginX,
                               y0 + static_cast<float>(r.h) * texelH - marginY});
        if (box.w > 0 && box.h > 0) d.hides[d.hidesCount++] = box;
    }
}

void Renderer::setScaleMode(SDL_Texture* tex, SDL_ScaleMode mode) {
    SDL_ScaleMode now = SDL_ScaleModeLinear;
    // A flush breaks up SDL's batch of draws, so nothing happens when the filter is already right.
    if (SDL_GetTextureScaleMode(tex, &now) != 0 || now == mode) return;
    // SDL applies a texture's filter when it runs its queue of draws, not when each draw is queued: the
    // draws queued so far must run with the filter they were made with.
    SDL_RenderFlush(sdl_);
    SDL_SetTextureScaleMode(tex, mode);
}

void Renderer::useTexture(SDL_Texture* tex, SDL_Color mod, SDL_BlendMode blend, SDL_ScaleMode scale) {
    // Runs of draws from one sheet (sprites, glyphs) mostly keep its settings; SDL is asked only for changes.
    bool same = tex == state_.tex;
    // SDL keeps these settings per texture, so with another texture the remembered values say
    // nothing and all of them are set.
    if (!same || mod.r != state_.mod.r || mod.g != state_.mod.g || mod.b != state_.mod.b)
        SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
    if (!same || mod.a != state_.mod.a) SDL_SetTextureAlphaMod(tex, mod.a);
    if (!same || blend != state_.blend) SDL_SetTextureBlendMode(tex, blend);
    if (!same || scale != state_.scale) setScaleMode(tex, scale);
    state_ = TextureState{tex, mod, blend, scale};
}

double Renderer::visibleArea(Bounds box) const {
    Bounds shown = box.intersect(view_.visible);
    return static_cast<double>(shown.width()) * shown.height();
}

void Renderer::queueVertices(size_t first, double area) {
    std::vector<SDL_Vertex>& v = list_.vertices();
    if (!withinReach(v.begin() + static_cast<long>(first), v.end())) {
        v.resize(first);
        return;
    }
    Bounds b;
    for (size_t i = first; i < v.size(); ++i) {
        b.add(Point{v[i].position.x, v[i].position.y});
        v[i].position.x *= view_.scaleX;
        v[i].position.y *= view_.scaleY;
    }
    Draw d;
    d.kind = Draw::Kind::Geometry;
    d.clip = clipIndex_;
    d.first = static_cast<uint32_t>(first);
    d.count = static_cast<uint32_t>(v.size() - first);
    d.area = area;
    d.box = outerBox(device(b.xMin - 1, b.yMin - 1, b.xMax + 1, b.yMax + 1));
    list_.add(d);
}

void Renderer::fillPolygon(const std::vector<Point>& pts, Color c, float alpha) {
    if (pts.size() < 3) return;
    SDL_Color col = toSdl(c, alpha);
    if (col.a == 0) return;
    std::vector<SDL_Vertex>& v = list_.vertices();
    const size_t first = v.size();
    double twiceArea = 0;
    // A fan of triangles around the first point, n - 2 of them for n points, which fills a convex
    // outline correctly.
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        for (const Point& p : {pts[0], pts[i], pts[i + 1]}) v.push_back(SDL_Vertex{{p.x, p.y}, col, {0, 0}});
        // The cross product of two edges from the first point is twice a triangle's area, with a
        // sign that depends on the direction of the outline. A 10 x 4 rectangle adds up to 80 or
        // -80, and 40 is passed on.
        twiceArea += (pts[i].x - pts[0].x) * (pts[i + 1].y - pts[0].y) -
                     (pts[i + 1].x - pts[0].x) * (pts[i].y - pts[0].y);
    }
    queueVertices(first, std::fabs(twiceArea) / 2);
}

void Renderer::fillQuad(const Transform& t, Bounds box, Color c, float alpha) {
    if (box.empty()) return;
    if (t.axisAligned()) {
        SDL_Color col = toSdl(c, alpha);
        if (col.a == 0) return;
        Point p0 = t.apply({box.xMin, box.yMin}), p1 = t.apply({box.xMax, box.yMax});
        SDL_FRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                    std::fabs(p1.y - p0.y)};
        if (!withinReach(r)) return;
        Draw d;
        d.kind = Draw::Kind::Fill;
        d.color = col;
        d.blend = col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        d.clip = clipIndex_;
        d.area = visibleArea(Bounds{r.x, r.y, r.x + r.w, r.y + r.h});
        const DeviceBox onScreen = device(r.x, r.y, r.x + r.w, r.y + r.h);
        d.dst = SDL_FRect{onScreen.x0, onScreen.y0, onScreen.x1 - onScreen.x0, onScreen.y1 - onScreen.y0};
        d.box = outerBox(onScreen);
        SDL_Rect inner = innerBox(onScreen);
        // A fill on whole pixels covers exactly its box, so a part of it is the same pixels.
        d.cuttable = inner.x == d.box.x && inner.y == d.box.y && inner.w == d.box.w && inner.h == d.box.h;
        d.wholeScreen = inner.x == 0 && inner.y == 0 && inner.w == outW_ && inner.h == outH_;
        if (col.a == 255) {
            d.hides[0] = inner;
            d.hidesCount = 1;
        }
        list_.add(d);
        return;
    }
    fillPolygon({t.apply({box.xMin, box.yMin}), t.apply({box.xMax, box.yMin}), t.apply({box.xMax, box.yMax}),
                 t.apply({box.xMin, box.yMax})},
                c, alpha);
}

void Renderer::strokeQuad(const Transform& t, Bounds box, float width, Color c, float alpha) {
    // The stroke straddles the edge, half inside and half outside.
    float h = width / 2;
    fillQuad(t, {box.xMin - h, box.yMin - h, box.xMax + h, box.yMin + h}, c, alpha);
    fillQuad(t, {box.xMin - h, box.yMax - h, box.xMax + h, box.yMax + h}, c, alpha);
    // The upright sides stop where the horizontal ones begin, so no corner is painted twice; with
    // a translucent colour that would show as darker squares.
    fillQuad(t, {box.xMin - h, box.yMin + h, box.xMin + h, box.yMax - h}, c, alpha);
    fillQuad(t, {box.xMax - h, box.yMin + h, box.xMax + h, box.yMax - h}, c, alpha);
}

// About one segment per unit of the scaled radius, from 16 to 128: a radius of 40 gets 40 and one
// of 500 gets 128.
static int circleSegments(const Transform& t, float radius) {
    float r = radius * std::max(t.scaleX(), std::fabs(t.scaleY()));
    // Clamped as a float: a NaN or huge radius has no int value.
    if (!(r > 16)) return 16;
    return static_cast<int>(std::min(r, 128.f));
}

void Renderer::fillCircle(const Transform& t, Point centre, float radius, Color c, float alpha) {
    int n = circleSegments(t, radius);
    std::vector<Point> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * i / n;
        pts.push_back(t.apply({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}));
    }
    fillPolygon(pts, c, alpha);
}

void Renderer::strokeCircle(const Transform& t, Point centre, float radius, float width, Color c,
                            float alpha) {
    SDL_Color col = toSdl(c, alpha);
    if (col.a == 0) return;
    int n = circleSegments(t, radius);
    float r0 = radius - width / 2, r1 = radius + width / 2;
    std::vector<SDL_Vertex>& v = list_.vertices();
    const size_t first = v.size();
    auto at = [&](float r, int i) {
        float a = 2 * kPi * i / n;
        Point p = t.apply({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        return SDL_Vertex{{p.x, p.y}, col, {0, 0}};
    };
    // Each step fills the piece between the inner and outer circle with two triangles. In the last
    // step i + 1 is n, a full turn, which closes the ring at its first points.
    for (int i = 0; i < n; ++i) {
        SDL_Vertex a0 = at(r0, i), a1 = at(r1, i), b0 = at(r0, i + 1), b1 = at(r1, i + 1);
        for (const SDL_Vertex& vx : {a0, a1, b1, a0, b1, b0}) v.push_back(vx);
    }
    // The area 0 leaves rings out of the count of drawn pixels.
    queueVertices(first, 0);
}

void Renderer::drawLine(const Transform& t, Point a, Point b, float width, Color c, float alpha) {
    Point pa = t.apply(a), pb = t.apply(b);
    float dx = pb.x - pa.x, dy = pb.y - pa.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0) || !withinReach(pa.x) || !withinReach(pa.y) || !withinReach(pb.x) || !withinReach(pb.y))
        return;
    float w = width * t.scaleX();
    if (w <= 1.01f) {
        Draw d;
        d.kind = Draw::Kind::Line;
        d.color = toSdl(c, alpha);
        d.dst = SDL_FRect{pa.x * view_.scaleX, pa.y * view_.scaleY, pb.x * view_.scaleX, pb.y * view_.scaleY};
        d.clip = clipIndex_;
        d.box = outerBox(device(std::min(pa.x, pb.x) - 1, std::min(pa.y, pb.y) - 1, std::max(pa.x, pb.x) + 1,
                                std::max(pa.y, pb.y) + 1));
        list_.add(d);
        return;
    }
    float nx = -dy / len * w / 2, ny = dx / len * w / 2;
    fillPolygon(
        {{pa.x + nx, pa.y + ny}, {pb.x + nx, pb.y + ny}, {pb.x - nx, pb.y - ny}, {pa.x - nx, pa.y - ny}}, c,
        alpha);
}

void Renderer::pushClip(Bounds content) {
    // Each entry is already cut to the one below it, so the top of the stack alone is the clip in
    // force and popping brings the previous one back.
    clips_.push_back(clips_.empty() ? content : clips_.back().intersect(content));
    applyClip();
}

void Renderer::popClip() {
    if (!clips_.empty()) clips_.pop_back();
    applyClip();
}

void Renderer::applyClip() {
    const SDL_Rect screen{0, 0, outW_, outH_};
    view_.outer = view_.inner = screen;
    view_.visible = clips_.empty() ? screen_ : clips_.back().intersect(screen_);
    if (clips_.empty() || clips_.back().empty()) {
        clipIndex_ = -1;
        return;
    }
    const Bounds& b = clips_.back();
    int x0 = static_cast<int>(std::floor(b.xMin)), y0 = static_cast<int>(std::floor(b.yMin));
    int x1 = static_cast<int>(std::ceil(b.xMax)), y1 = static_cast<int>(std::ceil(b.yMax));
    x1 = std::max(x1, x0 + 1), y1 = std::max(y1, y0 + 1);
    // The clip is handed to SDL in device pixels, its edges on the pixels nearest to them.
    auto onDevice = [](int v, float scale) {
        return static_cast<int>(nearWhole(static_cast<float>(v) * scale));
    };
    SDL_Rect r{onDevice(x0, view_.scaleX), onDevice(y0, view_.scaleY), 0, 0};
    r.w = std::max(1, onDevice(x1, view_.scaleX) - r.x);
    r.h = std::max(1, onDevice(y1, view_.scaleY) - r.y);
    clipIndex_ = static_cast<int>(list_.clips().size());
    list_.clips().push_back(r);
    if (!intersect(r, screen, view_.outer)) view_.outer = SDL_Rect{0, 0, 0, 0};
    view_.inner = view_.outer;
}

namespace {
uint8_t scaled(uint8_t v, float f) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(v) * f));
}
SDL_Color dimmed(SDL_Color c, float f) {
    if (f >= 1) return c;
    // Alpha is left alone, so a dimmed draw covers as much as before.
    return SDL_Color{scaled(c.r, f), scaled(c.g, f), scaled(c.b, f), c.a};
}
}  // namespace

void Renderer::submit() {
    const SDL_Color clear{clear_.r8(), clear_.g8(), clear_.b8(), clear_.a8()};
    if (stillFormat_ != SDL_PIXELFORMAT_UNKNOWN) {
        // A texture made after one was given up may take its address; the clear colour shows through
        // whatever is not opaque.
        if (pictures_.texturesGivenUp() != texturesGivenUp_ || !(clear_ == stillsClear_)) {
            texturesGivenUp_ = pictures_.texturesGivenUp();
            stillsClear_ = clear_;
            stills_.forget();
        }
        const StillLayers::Step step = stills_.look(list_, SDL_Rect{0, 0, outW_, outH_});
        switch (step) {
            case StillLayers::Step::Build:
                if (!drawStills(clear)) {
                    stills_.forget();
                    break;
                }
                stills_.rewrite(list_, stillTexture_, view_.scaleX, view_.scaleY, clear);
                break;
            case StillLayers::Step::Use:
                stills_.rewrite(list_, stillTexture_, view_.scaleX, view_.scaleY, clear);
                break;
            case StillLayers::Step::DrawAsIs:
                // A scene changing holds both scenes' pictures: the texture is not kept through it.
                if (stillTexture_ && ++framesWithoutStills_ > kStillTextureIdleFrames) {
                    SDL_DestroyTexture(stillTexture_);
                    stillTexture_ = nullptr;
                    stills_.forget();
                }
                break;
        }
        if (step != StillLayers::Step::DrawAsIs) framesWithoutStills_ = 0;
    }
    // Every draw is held in device pixels, which SDL takes unscaled.
    SDL_RenderSetScale(sdl_, 1, 1);
    drawPlanned(list_, clear);
    SDL_RenderSetScale(sdl_, view_.scaleX, view_.scaleY);
}

bool Renderer::drawStills(SDL_Color clear) {
    int w = 0, h = 0;
    if (stillTexture_ &&
        (SDL_QueryTexture(stillTexture_, nullptr, nullptr, &w, &h) != 0 || w != outW_ || h != outH_)) {
        SDL_DestroyTexture(stillTexture_);
        stillTexture_ = nullptr;
    }
    if (!stillTexture_)
        stillTexture_ = SDL_CreateTexture(sdl_, stillFormat_, SDL_TEXTUREACCESS_TARGET, outW_, outH_);
    if (!stillTexture_ || SDL_SetRenderTarget(sdl_, stillTexture_) != 0) return false;
    stills_.stillsInto(list_, stillList_);
    SDL_RenderSetScale(sdl_, 1, 1);
    drawPlanned(stillList_, clear);
    SDL_SetRenderTarget(sdl_, nullptr);
    return true;
}

void Renderer::drawPlanned(DrawList& list, SDL_Color clearColour) {
    // Whatever changed a texture since the frame before, the first draw of each sets it again.
    state_ = TextureState{};
    const float clearDim = list.plan(true);
    SDL_RenderSetClipRect(sdl_, nullptr);
    if (!list.paintsAll(SDL_Rect{0, 0, outW_, outH_})) {
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_Color clear = dimmed(clearColour, clearDim);
        SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(sdl_);
    }
    int clip = -1;
    std::vector<SDL_Vertex>& vertices = list.vertices();
    const std::vector<DrawList::Part>& parts = list.parts();
    for (const Draw& d : list.draws()) {
        if (d.skip) continue;
        if (d.clip != clip) {
            clip = d.clip;
            SDL_RenderSetClipRect(sdl_, clip < 0 ? nullptr : &list.clips()[static_cast<size_t>(clip)]);
        }
        const SDL_Color c = d.dim < 1 ? dimmed(d.color, d.dim) : d.color;
        switch (d.kind) {
            case Draw::Kind::Texture:
                submitTexture(d, c, list);
                break;
            case Draw::Kind::Fill:
                SDL_SetRenderDrawBlendMode(sdl_, d.blend);
                SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
                if (d.parts == 0) {
                    pixelsDrawn_ += d.area;
                    ++drawCalls_;
                    SDL_RenderFillRectF(sdl_, &d.dst);
                    break;
                }
                for (uint32_t i = d.firstPart; i < d.firstPart + d.parts; ++i) {
                    const SDL_Rect& p = parts[i].rect;
                    pixelsDrawn_ += static_cast<double>(p.w) * p.h;
                    ++drawCalls_;
                    SDL_RenderFillRect(sdl_, &p);
                }
                break;
            case Draw::Kind::Geometry:
                if (d.dim < 1)
                    for (uint32_t i = d.first; i < d.first + d.count; ++i)
                        vertices[i].color = dimmed(vertices[i].color, d.dim);
                pixelsDrawn_ += d.area;
                SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
                ++drawCalls_;
                SDL_RenderGeometry(sdl_, nullptr, &vertices[d.first], static_cast<int>(d.count), nullptr, 0);
                break;
            case Draw::Kind::Line:
                SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
                ++drawCalls_;
                SDL_RenderDrawLineF(sdl_, d.dst.x, d.dst.y, d.dst.w, d.dst.h);
                break;
        }
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
}

void Renderer::submitTexture(const Draw& d, SDL_Color c, const DrawList& list) {
    useTexture(d.tex, c, d.blend, d.scale);
    if (d.parts == 0) {
        pixelsDrawn_ += d.area;
        ++drawCalls_;
        SDL_RenderCopyExF(sdl_, d.tex, &d.src, &d.dst, d.angle, nullptr, d.flip);
        return;
    }
    // A cut draw is one to one on whole pixels: each part takes the texels under it.
    const int x0 = static_cast<int>(std::lround(d.dst.x)), y0 = static_cast<int>(std::lround(d.dst.y));
    SDL_BlendMode blend = d.blend;
    const std::vector<DrawList::Part>& parts = list.parts();
    for (uint32_t i = d.firstPart; i < d.firstPart + d.parts; ++i) {
        const SDL_Rect& p = parts[i].rect;
        const SDL_BlendMode want = parts[i].opaque ? SDL_BLENDMODE_NONE : d.blend;
        if (want != blend) SDL_SetTextureBlendMode(d.tex, state_.blend = blend = want);
        SDL_Rect src{d.src.x + p.x - x0, d.src.y + p.y - y0, p.w, p.h};
        pixelsDrawn_ += static_cast<double>(p.w) * p.h;
        ++drawCalls_;
        SDL_RenderCopy(sdl_, d.tex, &src, &p);
    }
}

}  // namespace platform
