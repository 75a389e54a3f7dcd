// Drawing onto an SDL_Renderer in content units.
#include "platform/render.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/picture_file.h"

namespace platform {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr uint64_t kCachedTextureIdleFrames = 120;
// Pictures no object shows any more that are kept all the same, the most recently drawn first.
constexpr size_t kSparePictureBytes = 8u << 20;
// Pictures decoded ahead become textures at the end of frames, for at most this long a frame (at least one):
// the start-up's splash leaves the frames all but idle, and the screen that follows finds them ready.
constexpr double kAheadTexturesMsPerFrame = 3;

// The whole number nearest to v, for v within reach of a draw; anything else comes back as it is. Near a
// whole number it agrees with std::round, without its library call on every draw.
float nearWhole(float v) {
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
bool withinReach(const std::vector<SDL_Vertex>& vertices) {
    return std::all_of(vertices.begin(), vertices.end(), [](const SDL_Vertex& v) {
        return withinReach(v.position.x) && withinReach(v.position.y);
    });
}

SDL_Color toSdl(Color c, float alpha) {
    Color a = c;
    a.a = c.a * alpha;
    return SDL_Color{a.r8(), a.g8(), a.b8(), a.a8()};
}
}  // namespace

DecodedPicture decodePicture(const std::string& path) {
    DecodedPicture d;
    SDL_Surface* raw = loadPicture(path);
    if (!raw) return d;
    bool hasAlpha = SDL_ISPIXELFORMAT_ALPHA(raw->format->format) || SDL_HasColorKey(raw);
    // Most files decode straight to RGBA: a copy of the whole picture would only cost time and memory.
    SDL_Surface* s = raw;
    if (raw->format->format != SDL_PIXELFORMAT_RGBA32 || SDL_HasColorKey(raw)) {
        s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
    }
    if (!s) return d;
    d.ok = true;
    d.width = s->w;
    d.height = s->h;
    d.kept = SDL_Rect{0, 0, s->w, s->h};
    d.opaque = !hasAlpha;
    if (hasAlpha) {
        // One pass finds the box around the pixels that show and counts the fully opaque ones: the box is
        // opaque when they fill it.
        int x0 = s->w, y0 = -1, x1 = -1, y1 = -1;
        size_t full = 0;
        for (int y = 0; y < s->h; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
            int first = -1, last = -1;
            for (int x = 0; x < s->w; ++x) {
                uint8_t a = row[x * 4 + 3];
                full += a == 255;
                if (a != 0) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
            if (first < 0) continue;
            if (y0 < 0) y0 = y;
            y1 = y;
            x0 = std::min(x0, first), x1 = std::max(x1, last);
        }
        if (x1 < 0) {
            SDL_FreeSurface(s);
            d.kept = SDL_Rect{0, 0, 0, 0};
            return d;
        }
        d.kept = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        d.opaque = full == static_cast<size_t>(d.kept.w) * d.kept.h;
    }
    if (d.kept.w != s->w || d.kept.h != s->h) {
        SDL_Surface* cut = SDL_CreateRGBSurfaceWithFormat(0, d.kept.w, d.kept.h, 32, SDL_PIXELFORMAT_RGBA32);
        if (cut) {
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(s, &d.kept, cut, nullptr);
        }
        SDL_FreeSurface(s);
        s = cut;
        if (!s) d.ok = false;
    }
    d.surface = s;
    return d;
}

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (auto& [path, d] : decoded_) SDL_FreeSurface(d.surface);
}

void PictureDecoder::add(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    for (const std::string& p : paths)
        if (asked_.insert(p).second) queue_.push_back(p);
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    queued_.notify_all();
}

void PictureDecoder::work() {
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                // SDL keeps an error message per thread; this one is not SDL's, so it frees its own.
                SDL_TLSCleanup();
                return;
            }
            path = queue_.front();
            queue_.pop_front();
        }
        DecodedPicture d = decodePicture(path);
        std::lock_guard lock(mutex_);
        decoded_[path] = d;
        done_.notify_all();
    }
}

std::optional<std::pair<std::string, DecodedPicture>> PictureDecoder::takeDecoded() {
    std::lock_guard lock(mutex_);
    if (decoded_.empty()) return std::nullopt;
    auto it = decoded_.begin();
    std::pair<std::string, DecodedPicture> done = *it;
    decoded_.erase(it);
    asked_.erase(done.first);
    return done;
}

std::optional<DecodedPicture> PictureDecoder::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    if (!asked_.count(path)) return std::nullopt;
    done_.wait(lock, [&] { return decoded_.count(path) != 0; });
    DecodedPicture d = decoded_[path];
    decoded_.erase(path);
    asked_.erase(path);
    return d;
}

uint64_t newTextureKey() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

namespace {
uint64_t newEpoch() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
}  // namespace

Renderer::Renderer(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder)
    : sdl_(sdl),
      decoder_(decoder ? std::move(decoder) : std::make_unique<PictureDecoder>()),
      epoch_(newEpoch()) {}

Renderer::~Renderer() {
    for (auto& [path, p] : pictures_) SDL_DestroyTexture(p.texture);
    for (auto& [key, c] : cached_)
        if (c.tex) SDL_DestroyTexture(c.tex);
}

void Renderer::destroyTexture(SDL_Texture* tex) {
    // A texture made later may get the same address.
    if (tex == state_.tex) state_ = TextureState{};
    SDL_DestroyTexture(tex);
}

SDL_Color Renderer::colorFor(Color tint, float alpha) {
    // Glyphs of one text and pictures of one group come with the same colour one after another.
    const Color& m = colorMemo_.tint;
    if (tint.r != m.r || tint.g != m.g || tint.b != m.b || tint.a != m.a || alpha != colorMemo_.alpha)
        colorMemo_ = ColorMemo{tint, alpha, toSdl(tint, alpha)};
    return colorMemo_.sdl;
}

void Renderer::useTexture(SDL_Texture* tex, SDL_Color mod, SDL_BlendMode blend, SDL_ScaleMode scale) {
    // Runs of draws from one sheet (sprites, glyphs) mostly keep its settings; SDL is asked only for changes.
    bool same = tex == state_.tex;
    if (!same || mod.r != state_.mod.r || mod.g != state_.mod.g || mod.b != state_.mod.b)
        SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
    if (!same || mod.a != state_.mod.a) SDL_SetTextureAlphaMod(tex, mod.a);
    if (!same || blend != state_.blend) SDL_SetTextureBlendMode(tex, blend);
    if (!same || scale != state_.scale) setScaleMode(tex, scale);
    state_ = TextureState{tex, mod, blend, scale};
}

void Renderer::beginFrame(Color clear) {
    ++frame_;
    // Whatever changed a texture between frames, the first draw of each sets it again.
    state_ = TextureState{};
    pixelsDrawn_ = 0;
    drawCalls_ = 0;
    clips_.clear();
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, clear.r8(), clear.g8(), clear.b8(), clear.a8());
    SDL_RenderClear(sdl_);
    int w = 0, h = 0;
    float sx = 1, sy = 1;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    SDL_RenderGetScale(sdl_, &sx, &sy);
    screen_ = Bounds{0, 0, w / sx, h / sy};
    pixelScaleX_ = sx;
    pixelScaleY_ = sy;
}

void Renderer::endFrame() {
    makePicturesDecodedAhead();
    for (auto it = cached_.begin(); it != cached_.end();) {
        if (frame_ - it->second.lastUsedFrame > kCachedTextureIdleFrames) {
            if (it->second.tex) destroyTexture(it->second.tex);
            textureBytes_ -= it->second.bytes;
            it = cached_.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::makePicturesDecodedAhead() {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const uint64_t start = SDL_GetPerformanceCounter();
    while (static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 / freq <
           kAheadTexturesMsPerFrame) {
        auto done = decoder_->takeDecoded();
        if (!done) return;
        if (done->second.ok && !pictures_.count(done->first)) {
            makePicture(done->first, done->second);
        } else {
            SDL_FreeSurface(done->second.surface);
        }
    }
}

const Renderer::Picture* Renderer::picture(const std::string& path) {
    auto it = pictures_.find(path);
    if (it != pictures_.end()) return &it->second;
    if (missing_.count(path)) return nullptr;
    DecodedPicture d = decoder_->take(path).value_or(DecodedPicture{});
    if (!d.ok) d = decodePicture(path);
    return makePicture(path, d);
}

const Renderer::Picture* Renderer::makePicture(const std::string& path, DecodedPicture d) {
    Picture p;
    p.width = d.width;
    p.height = d.height;
    p.kept = d.kept;
    p.opaque = d.opaque;
    if (d.surface) {
        p.texture = SDL_CreateTextureFromSurface(sdl_, d.surface);
        p.bytes = static_cast<size_t>(d.surface->w) * d.surface->h * 4;
        SDL_FreeSurface(d.surface);
    } else if (d.ok) {
        // Wholly transparent: nothing to keep, nothing to draw.
        return &pictures_.emplace(path, p).first->second;
    }
    if (!p.texture) {
        std::fprintf(stderr, "image not loaded: %s (%s)\n", path.c_str(),
                     d.ok ? SDL_GetError() : IMG_GetError());
        missing_.insert(path);
        return nullptr;
    }
    textureBytes_ += p.bytes;
    return &pictures_.emplace(path, p).first->second;
}

const Renderer::Picture* Renderer::picture(const std::string& path, PictureSlot& slot) {
    if (slot.epoch == epoch_ && slot.path == path) return static_cast<const Picture*>(slot.picture);
    const Picture* p = picture(path);
    slot.path = path;
    slot.epoch = epoch_;
    slot.picture = p;
    return p;
}

void Renderer::forget(const std::string& path) {
    auto it = pictures_.find(path);
    if (it != pictures_.end()) {
        destroyTexture(it->second.texture);
        textureBytes_ -= it->second.bytes;
        pictures_.erase(it);
        epoch_ = newEpoch();
    }
    if (missing_.erase(path)) epoch_ = newEpoch();
    maskBounds_.erase(path);
}

void Renderer::keepPictures(const std::unordered_set<std::string>& inUse) {
    std::vector<std::pair<uint64_t, std::string>> unused;  // last drawn, path
    for (auto& [path, p] : pictures_)
        if (!inUse.count(path)) unused.emplace_back(p.lastDrawnFrame, path);
    std::sort(unused.begin(), unused.end(), std::greater<>());
    size_t spare = 0;
    for (auto& [frame, path] : unused) {
        if (frame == 0) continue;  // made ahead for a screen still to come
        size_t bytes = pictures_[path].bytes;
        if (spare + bytes <= kSparePictureBytes) {
            spare += bytes;
            continue;
        }
        forget(path);
    }
}

SDL_Texture* Renderer::cachedTexture(uint64_t key, uint64_t version,
                                     const std::function<SDL_Surface*()>& make) {
    Cached& c = cached_[key];
    c.lastUsedFrame = frame_;
    if (c.tex && c.version == version) return c.tex;
    if (c.tex) {
        destroyTexture(c.tex);
        textureBytes_ -= c.bytes;
        c.tex = nullptr;
        c.bytes = 0;
    }
    c.version = version;
    if (SDL_Surface* s = make()) {
        c.tex = SDL_CreateTextureFromSurface(sdl_, s);
        if (c.tex) {
            SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
            c.bytes = static_cast<size_t>(s->w) * s->h * 4;
            textureBytes_ += c.bytes;
        }
        SDL_FreeSurface(s);
    }
    return c.tex;
}

void Renderer::drawImage(const std::string& path, const SDL_Rect* src, const Transform& t, Bounds localDst,
                         Color tint, float alpha) {
    if (const Picture* p = picture(path)) drawPicture(*p, src, t, localDst, tint, alpha);
}

void Renderer::drawPicture(const Picture& p, const SDL_Rect* src, const Transform& t, Bounds localDst,
                           Color tint, float alpha, SDL_BlendMode blend) {
    const_cast<Picture&>(p).lastDrawnFrame = frame_;
    if (!p.texture || localDst.empty()) return;
    SDL_Rect want = src ? *src : SDL_Rect{0, 0, p.width, p.height};
    SDL_Rect shown;
    if (want.w <= 0 || want.h <= 0) return;
    shown.x = std::max(want.x, p.kept.x);
    shown.y = std::max(want.y, p.kept.y);
    shown.w = std::min(want.x + want.w, p.kept.x + p.kept.w) - shown.x;
    shown.h = std::min(want.y + want.h, p.kept.y + p.kept.h) - shown.y;
    if (shown.w <= 0 || shown.h <= 0) return;
    // The local box shrinks with the source, so the kept part lands where it stood in the whole file.
    Bounds dst = localDst;
    if (shown.x != want.x || shown.y != want.y || shown.w != want.w || shown.h != want.h) {
        float fx = localDst.width() / static_cast<float>(want.w),
              fy = localDst.height() / static_cast<float>(want.h);
        dst = Bounds{localDst.xMin + static_cast<float>(shown.x - want.x) * fx,
                     localDst.yMin + static_cast<float>(shown.y - want.y) * fy,
                     localDst.xMin + static_cast<float>(shown.x + shown.w - want.x) * fx,
                     localDst.yMin + static_cast<float>(shown.y + shown.h - want.y) * fy};
    }
    SDL_Rect inTexture{shown.x - p.kept.x, shown.y - p.kept.y, shown.w, shown.h};
    if (blend == SDL_BLENDMODE_BLEND && p.opaque && tint.a * alpha >= 1) blend = SDL_BLENDMODE_NONE;
    drawTexture(p.texture, &inTexture, t, dst, tint, alpha, blend);
}

void Renderer::drawTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst,
                           Color tint, float alpha, SDL_BlendMode blend) {
    if (!tex || localDst.empty()) return;
    SDL_Color c = colorFor(tint, alpha);
    if (c.a == 0) return;
    // SDL draws a rectangle turned about its centre: find where the local box's centre lands and how large
    // the box becomes, then let the sign of each scale pick the flip.
    Point centre = t.apply({(localDst.xMin + localDst.xMax) / 2, (localDst.yMin + localDst.yMax) / 2});
    float sx = t.scaleX(), sy = t.scaleY();
    float w = snapWhole(localDst.width() * sx), h = snapWhole(localDst.height() * std::fabs(sy));
    int flip = SDL_FLIP_NONE;
    if (sy < 0) flip |= SDL_FLIP_VERTICAL;
    SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    if (!withinReach(dst)) return;
    if (t.axisAligned() && t.a > 0) {
        countPixels(visibleArea(Bounds{dst.x, dst.y, dst.x + dst.w, dst.y + dst.h}));
        // Texels that land one to one on whole device pixels look the same filtered or not, and unfiltered
        // costs far less on a renderer without a GPU.
        int texW = 0, texH = 0;
        if (!src) SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH);
        float srcW = src ? static_cast<float>(src->w) : static_cast<float>(texW);
        float srcH = src ? static_cast<float>(src->h) : static_cast<float>(texH);
        bool oneToOne = std::fabs(dst.w * pixelScaleX_ - srcW) < 1e-3f &&
                        std::fabs(dst.h * pixelScaleY_ - srcH) < 1e-3f && isWhole(dst.x * pixelScaleX_) &&
                        isWhole(dst.y * pixelScaleY_);
        useTexture(tex, c, blend, oneToOne ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        ++drawCalls_;
        SDL_RenderCopyExF(sdl_, tex, src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    countPixels(static_cast<double>(w) * h);
    useTexture(tex, c, blend, SDL_ScaleModeLinear);
    ++drawCalls_;
    SDL_RenderCopyExF(sdl_, tex, src, &dst, snapWhole(t.rotationDeg()), nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

void Renderer::setScaleMode(SDL_Texture* tex, SDL_ScaleMode mode) {
    SDL_ScaleMode now = SDL_ScaleModeLinear;
    if (SDL_GetTextureScaleMode(tex, &now) != 0 || now == mode) return;
    // SDL applies a texture's filter when it runs its queue of draws, not when each draw is queued: the
    // draws queued so far must run with the filter they were made with.
    SDL_RenderFlush(sdl_);
    SDL_SetTextureScaleMode(tex, mode);
}

double Renderer::visibleArea(Bounds box) const {
    Bounds shown = box.intersect(clips_.empty() ? screen_ : clips_.back().intersect(screen_));
    return static_cast<double>(shown.width()) * shown.height();
}

void Renderer::fillPolygon(const std::vector<Point>& pts, Color c, float alpha) {
    if (pts.size() < 3) return;
    SDL_Color col = toSdl(c, alpha);
    if (col.a == 0) return;
    scratch_.clear();
    double twiceArea = 0;
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        for (const Point& p : {pts[0], pts[i], pts[i + 1]})
            scratch_.push_back(SDL_Vertex{{p.x, p.y}, col, {0, 0}});
        twiceArea += (pts[i].x - pts[0].x) * (pts[i + 1].y - pts[0].y) -
                     (pts[i + 1].x - pts[0].x) * (pts[i].y - pts[0].y);
    }
    if (!withinReach(scratch_)) return;
    countPixels(std::fabs(twiceArea) / 2);
    ++drawCalls_;
    SDL_RenderGeometry(sdl_, nullptr, scratch_.data(), static_cast<int>(scratch_.size()), nullptr, 0);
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
        countPixels(visibleArea(Bounds{r.x, r.y, r.x + r.w, r.y + r.h}));
        SDL_SetRenderDrawBlendMode(sdl_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
        ++drawCalls_;
        SDL_RenderFillRectF(sdl_, &r);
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
    fillQuad(t, {box.xMin - h, box.yMin + h, box.xMin + h, box.yMax - h}, c, alpha);
    fillQuad(t, {box.xMax - h, box.yMin + h, box.xMax + h, box.yMax - h}, c, alpha);
}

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
    scratch_.clear();
    auto at = [&](float r, int i) {
        float a = 2 * kPi * i / n;
        Point p = t.apply({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        return SDL_Vertex{{p.x, p.y}, col, {0, 0}};
    };
    for (int i = 0; i < n; ++i) {
        SDL_Vertex a0 = at(r0, i), a1 = at(r1, i), b0 = at(r0, i + 1), b1 = at(r1, i + 1);
        for (const SDL_Vertex& v : {a0, a1, b1, a0, b1, b0}) scratch_.push_back(v);
    }
    if (!withinReach(scratch_)) return;
    ++drawCalls_;
    SDL_RenderGeometry(sdl_, nullptr, scratch_.data(), static_cast<int>(scratch_.size()), nullptr, 0);
}

void Renderer::drawLine(const Transform& t, Point a, Point b, float width, Color c, float alpha) {
    Point pa = t.apply(a), pb = t.apply(b);
    float dx = pb.x - pa.x, dy = pb.y - pa.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0) || !withinReach(pa.x) || !withinReach(pa.y) || !withinReach(pb.x) || !withinReach(pb.y))
        return;
    float w = width * t.scaleX();
    if (w <= 1.01f) {
        SDL_Color col = toSdl(c, alpha);
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
        ++drawCalls_;
        SDL_RenderDrawLineF(sdl_, pa.x, pa.y, pb.x, pb.y);
        return;
    }
    float nx = -dy / len * w / 2, ny = dx / len * w / 2;
    fillPolygon(
        {{pa.x + nx, pa.y + ny}, {pb.x + nx, pb.y + ny}, {pb.x - nx, pb.y - ny}, {pa.x - nx, pa.y - ny}}, c,
        alpha);
}

void Renderer::pushClip(Bounds content) {
    clips_.push_back(clips_.empty() ? content : clips_.back().intersect(content));
    applyClip();
}

void Renderer::popClip() {
    if (!clips_.empty()) clips_.pop_back();
    applyClip();
}

void Renderer::applyClip() {
    if (clips_.empty() || clips_.back().empty()) {
        SDL_RenderSetClipRect(sdl_, nullptr);
        return;
    }
    const Bounds& b = clips_.back();
    int x0 = static_cast<int>(std::floor(b.xMin)), y0 = static_cast<int>(std::floor(b.yMin));
    int x1 = static_cast<int>(std::ceil(b.xMax)), y1 = static_cast<int>(std::ceil(b.yMax));
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_RenderSetClipRect(sdl_, &r);
}

Bounds Renderer::maskOpaqueBounds(const std::string& path, float w, float h) {
    auto it = maskBounds_.find(path);
    Bounds unit;  // opaque part as fractions 0..1 of the picture
    if (it != maskBounds_.end()) {
        unit = it->second;
    } else {
        SDL_Surface* raw = loadPicture(path);
        SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (raw) SDL_FreeSurface(raw);
        if (!s) {
            std::fprintf(stderr, "mask not loaded: %s\n", path.c_str());
        } else {
            SDL_LockSurface(s);
            for (int yy = 0; yy < s->h; ++yy) {
                const uint8_t* row =
                    static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(yy) * s->pitch;
                for (int xx = 0; xx < s->w; ++xx)
                    if (row[xx * 4 + 3] > 0) {
                        unit.add(Point{static_cast<float>(xx) / s->w, static_cast<float>(yy) / s->h});
                        unit.add(Point{static_cast<float>(xx + 1) / s->w, static_cast<float>(yy + 1) / s->h});
                    }
            }
            SDL_UnlockSurface(s);
            SDL_FreeSurface(s);
        }
        maskBounds_[path] = unit;
    }
    if (unit.empty()) return unit;
    return Bounds{-w / 2 + unit.xMin * w, -h / 2 + unit.yMin * h, -w / 2 + unit.xMax * w,
                  -h / 2 + unit.yMax * h};
}

}  // namespace platform
