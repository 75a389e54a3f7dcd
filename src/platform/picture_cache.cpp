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
// Decoded pictures not yet made textures, at most: the worker waits past it.
constexpr size_t kMostBytesWaiting = 8u << 20;
// A picture shown at a new size for this many frames in a row is made again at that size: one that is still
// growing or shrinking is left as it is.
constexpr int kSteadyScaleFrames = 8;
// Textures made at the window's scale grow at most this much: past it, filtering each draw costs less
// memory.
constexpr float kMostTexelsPerFilePixel = 2;
// A picture shown at more sizes than this in one frame keeps the file's texels and is filtered on each draw.
constexpr size_t kMostSizesShown = 3;

bool sameSize(SDL_Point a, SDL_Point b) {
    return a.x == b.x && a.y == b.y;
}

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
bool withinReach(std::vector<SDL_Vertex>::const_iterator from, std::vector<SDL_Vertex>::const_iterator to) {
    return std::all_of(
        from, to, [](const SDL_Vertex& v) { return withinReach(v.position.x) && withinReach(v.position.y); });
}

SDL_Color toSdl(Color c, float alpha) {
    Color a = c;
    a.a = c.a * alpha;
    return SDL_Color{a.r8(), a.g8(), a.b8(), a.a8()};
}
// The largest rectangle of set cells in a w x h grid, by the histogram of set cells above each row.
SDL_Rect largestRect(const std::vector<uint8_t>& grid, int w, int h) {
    std::vector<int> height(static_cast<size_t>(w) + 1, 0);
    std::vector<int> stack;
    SDL_Rect best{0, 0, 0, 0};
    long bestArea = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) height[x] = grid[static_cast<size_t>(y) * w + x] ? height[x] + 1 : 0;
        stack.clear();
        for (int x = 0; x <= w; ++x) {
            while (!stack.empty() && height[stack.back()] >= height[x]) {
                int hgt = height[stack.back()];
                stack.pop_back();
                int left = stack.empty() ? 0 : stack.back() + 1;
                long area = static_cast<long>(hgt) * (x - left);
                if (area > bestArea) bestArea = area, best = SDL_Rect{left, y - hgt + 1, x - left, hgt};
            }
            stack.push_back(x);
        }
    }
    return best;
}

// A few large opaque rectangles of an RGBA surface, found on blocks of pixels to keep it cheap: enough to
// hide the sky under a cloud bank or a dialog's frame.
void findOpaqueRects(const SDL_Surface* s, DecodedPicture& d) {
    constexpr int kBlock = 4;
    constexpr long kMinBlocks = 64;  // smaller rectangles hide too little to be worth a cut
    const int gw = s->w / kBlock, gh = s->h / kBlock;
    if (gw <= 0 || gh <= 0) return;
    std::vector<uint8_t> grid(static_cast<size_t>(gw) * gh, 1);
    for (int y = 0; y < gh * kBlock; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        uint8_t* cells = &grid[static_cast<size_t>(y / kBlock) * gw];
        for (int x = 0; x < gw * kBlock; ++x)
            if (row[x * 4 + 3] != 255) cells[x / kBlock] = 0;
    }
    for (SDL_Rect& out : d.opaqueRects) {
        SDL_Rect r = largestRect(grid, gw, gh);
        if (static_cast<long>(r.w) * r.h < kMinBlocks) break;
        for (int y = r.y; y < r.y + r.h; ++y)
            std::fill_n(&grid[static_cast<size_t>(y) * gw + r.x], r.w, uint8_t{0});
        out = SDL_Rect{r.x * kBlock, r.y * kBlock, r.w * kBlock, r.h * kBlock};
        ++d.opaqueCount;
    }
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
    if (s && d.opaque) {
        d.opaqueRects[0] = SDL_Rect{0, 0, s->w, s->h};
        d.opaqueCount = 1;
    } else if (s) {
        findOpaqueRects(s, d);
    }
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
            // Pictures decoded ahead wait for the main thread to make them textures; past a few of them the
            // worker waits too, but for one the main thread is waiting for.
            queued_.wait(lock, [&] {
                return stopping_ ||
                       (!queue_.empty() && (waitingBytes_ <= kMostBytesWaiting || !wanted_.empty()));
            });
            if (stopping_) {
                // SDL keeps an error message per thread; this one is not SDL's, so it frees its own.
                SDL_TLSCleanup();
                return;
            }
            auto next = std::find(queue_.begin(), queue_.end(), wanted_);
            if (next == queue_.end()) next = queue_.begin();
            path = *next;
            queue_.erase(next);
        }
        DecodedPicture d = decodePicture(path);
        std::lock_guard lock(mutex_);
        if (d.surface) waitingBytes_ += static_cast<size_t>(d.surface->h) * d.surface->pitch;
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
    tookOne(done.second);
    return done;
}

std::optional<DecodedPicture> PictureDecoder::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    if (!asked_.count(path)) return std::nullopt;
    if (!decoded_.count(path)) {
        wanted_ = path;
        queued_.notify_all();
        done_.wait(lock, [&] { return decoded_.count(path) != 0; });
        wanted_.clear();
    }
    DecodedPicture d = decoded_[path];
    decoded_.erase(path);
    asked_.erase(path);
    tookOne(d);
    return d;
}

void PictureDecoder::tookOne(const DecodedPicture& d) {
    if (d.surface) waitingBytes_ -= static_cast<size_t>(d.surface->h) * d.surface->pitch;
    queued_.notify_all();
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
    for (SDL_Texture* t : doomed_) SDL_DestroyTexture(t);
    for (auto& [path, p] : pictures_) {
        SDL_DestroyTexture(p.texture);
        for (Picture& o : p.others) SDL_DestroyTexture(o.texture);
    }
    for (auto& [key, c] : cached_)
        if (c.tex) SDL_DestroyTexture(c.tex);
}

void Renderer::dispose(SDL_Texture* tex) {
    if (!tex) return;
    // A texture made later may get the same address.
    if (tex == state_.tex) state_ = TextureState{};
    if (open_) {
        doomed_.push_back(tex);
    } else {
        SDL_DestroyTexture(tex);
    }
}

void Renderer::beginFrame(Color clear) {
    ++frame_;
    pixelsDrawn_ = 0;
    drawCalls_ = 0;
    // Whatever changed a texture between frames, the first draw of each sets it again.
    state_ = TextureState{};
    clips_.clear();
    list_.clear();
    clear_ = clear;
    open_ = true;
    float sx = 1, sy = 1;
    SDL_GetRendererOutputSize(sdl_, &outW_, &outH_);
    SDL_RenderGetScale(sdl_, &sx, &sy);
    screen_ = Bounds{0, 0, outW_ / sx, outH_ / sy};
    view_.scaleX = sx;
    view_.scaleY = sy;
    applyClip();
}

void Renderer::endFrame() {
    submit();
    open_ = false;
    for (SDL_Texture* t : doomed_) SDL_DestroyTexture(t);
    doomed_.clear();
    makePicturesDecodedAhead();
    followDrawnScales();
    for (auto it = cached_.begin(); it != cached_.end();) {
        if (frame_ - it->second.lastUsedFrame > kCachedTextureIdleFrames) {
            if (it->second.tex) dispose(it->second.tex);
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
        auto resize = resizing_.find(done->first);
        if (resize != resizing_.end()) {
            const std::vector<SDL_Point> sizes = resize->second;
            resizing_.erase(resize);
            auto it = pictures_.find(done->first);
            DecodedPicture& d = done->second;
            // The file may have changed since: then it waits to be forgotten and read again.
            if (d.surface && it != pictures_.end() && d.width == it->second.width &&
                d.height == it->second.height && SDL_RectEquals(&d.kept, &it->second.kept)) {
                Picture& p = it->second;
                for (size_t i = 0; i < sizes.size(); ++i) {
                    const SDL_Point size = sizes[i];
                    const bool lastUse = i + 1 == sizes.size();
                    auto other = std::find_if(p.others.begin(), p.others.end(), [&](const Picture& o) {
                        return sameSize({o.wantW, o.wantH}, size);
                    });
                    if (other != p.others.end()) {
                        setTexture(*other, d, size, lastUse);
                    } else if (sameSize(textureSizeWanted(p), size)) {
                        setTexture(p, d, size, lastUse);
                    }
                }
                epoch_ = newEpoch();
            }
            SDL_FreeSurface(d.surface);
            continue;
        }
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
    p.opaqueRects = d.opaqueRects;
    p.opaqueCount = d.opaqueCount;
    if (d.surface) {
        setTexture(p, d, textureSizeWanted(p), true);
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
    return &pictures_.emplace(path, p).first->second;
}

SDL_Point Renderer::textureSizeWanted(const Picture& p) const {
    float fx = 1, fy = 1;
    if (p.oneScale && p.notedFrame != 0 && p.drawnX <= kMostTexelsPerFilePixel &&
        p.drawnY <= kMostTexelsPerFilePixel) {
        fx = p.drawnX, fy = p.drawnY;
    } else if (outW_ > 0 && outH_ > 0 && p.width > outW_ && p.height > outH_) {
        // Covering the window is the most of it that shows.
        fx = fy = std::max(static_cast<float>(outW_) / static_cast<float>(p.width),
                           static_cast<float>(outH_) / static_cast<float>(p.height));
    }
    return SDL_Point{std::max(1, static_cast<int>(std::lround(static_cast<float>(p.kept.w) * fx))),
                     std::max(1, static_cast<int>(std::lround(static_cast<float>(p.kept.h) * fy)))};
}

void Renderer::setTexture(Picture& p, DecodedPicture& d, SDL_Point size, bool lastUse) {
    SDL_Surface* s = d.surface;
    SDL_Surface* scaled = nullptr;
    if (size.x != s->w || size.y != s->h) {
        // Filtered once here the way SDL would filter each draw, so the picture is as sharp as before.
        scaled = SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, s->format->format);
        if (scaled && SDL_SoftStretchLinear(s, nullptr, scaled, nullptr) == 0) {
            s = scaled;
            // A large file made small (the splash in a small window) is let go before its texture is made.
            if (lastUse) {
                SDL_FreeSurface(d.surface);
                d.surface = nullptr;
            }
        } else {
            SDL_FreeSurface(scaled);
            scaled = nullptr;
        }
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl_, s);
    if (tex) {
        if (p.texture) {
            dispose(p.texture);
            textureBytes_ -= p.bytes;
        }
        p.texture = tex;
        p.texW = s->w;
        p.texH = s->h;
        p.bytes = static_cast<size_t>(s->w) * s->h * 4;
        textureBytes_ += p.bytes;
        p.texelsX = static_cast<float>(s->w) / static_cast<float>(p.kept.w);
        p.texelsY = static_cast<float>(s->h) / static_cast<float>(p.kept.h);
        // The opaque rectangles land on the texture's pixels; filtering blends a texel with its neighbours,
        // so a scaled one gives up a texel along each edge.
        const int margin = scaled && !p.opaque ? 1 : 0;
        p.opaqueCount = 0;
        for (uint8_t i = 0; i < d.opaqueCount; ++i) {
            const SDL_Rect& r = d.opaqueRects[i];
            const int x0 = static_cast<int>(std::ceil(static_cast<float>(r.x) * p.texelsX)) + margin;
            const int y0 = static_cast<int>(std::ceil(static_cast<float>(r.y) * p.texelsY)) + margin;
            const int x1 = static_cast<int>(std::floor(static_cast<float>(r.x + r.w) * p.texelsX)) - margin;
            const int y1 = static_cast<int>(std::floor(static_cast<float>(r.y + r.h) * p.texelsY)) - margin;
            if (x1 > x0 && y1 > y0) p.opaqueRects[p.opaqueCount++] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    SDL_FreeSurface(scaled);
}

SDL_Point Renderer::noteDrawnScale(Picture& p, const SDL_Rect& want, const Transform& t, Bounds localDst) {
    if (!p.oneScale) return {0, 0};
    // Parts of a sheet (glyphs, frames) drawn at one scale take their part of the sheet made at that scale.
    const float fx = localDst.width() / static_cast<float>(want.w) * t.scaleX() * view_.scaleX;
    const float fy = localDst.height() / static_cast<float>(want.h) * std::fabs(t.scaleY()) * view_.scaleY;
    if (!t.axisAligned() || !(t.a > 0) || !(fx > 0) || !(fy > 0)) {
        p.oneScale = false;
        dropOthers(p);
        return {0, 0};
    }
    auto sizeAt = [&](float x, float y) {
        return SDL_Point{std::max(1, static_cast<int>(std::lround(static_cast<float>(p.kept.w) * x))),
                         std::max(1, static_cast<int>(std::lround(static_cast<float>(p.kept.h) * y)))};
    };
    const SDL_Point size = sizeAt(fx, fy);
    if (p.notedFrame != frame_) {
        p.notedFrame = frame_;
        p.drawnX = fx;
        p.drawnY = fy;
        p.otherSizes.clear();
        return size;
    }
    if (sameSize(size, sizeAt(p.drawnX, p.drawnY))) return size;
    if (std::none_of(p.otherSizes.begin(), p.otherSizes.end(),
                     [&](SDL_Point o) { return sameSize(o, size); })) {
        if (p.otherSizes.size() + 1 >= kMostSizesShown) {
            p.oneScale = false;
            dropOthers(p);
            return {0, 0};
        }
        p.otherSizes.push_back(size);
    }
    return size;
}

void Renderer::dropOthers(Picture& p) {
    for (Picture& o : p.others) {
        dispose(o.texture);
        textureBytes_ -= o.bytes;
    }
    if (!p.others.empty()) epoch_ = newEpoch();
    p.others.clear();
}

void Renderer::markDrawn(const Picture& p, SDL_Texture* tex) {
    for (const Picture& o : p.others)
        if (o.texture == tex) const_cast<Picture&>(o).lastDrawnFrame = frame_;
}

void Renderer::followOtherSizes(const std::string& path, Picture& p) {
    const SDL_Point main = textureSizeWanted(p);
    // Sizes noted in an earlier frame are not drawn in this one.
    if (p.notedFrame != frame_) p.otherSizes.clear();
    for (SDL_Point size : p.otherSizes) {
        if (sameSize(size, main)) continue;
        auto o = std::find_if(p.others.begin(), p.others.end(), [&](const Picture& other) {
            return sameSize({other.wantW, other.wantH}, size);
        });
        if (o == p.others.end()) {
            Picture other;
            other.width = p.width;
            other.height = p.height;
            other.kept = p.kept;
            other.opaque = p.opaque;
            other.wantW = size.x;
            other.wantH = size.y;
            p.others.push_back(std::move(other));
            o = p.others.end() - 1;
        }
        o->lastDrawnFrame = frame_;
        if (o->texture || ++o->wantFrames != kSteadyScaleFrames) continue;
        resizing_[path].push_back(size);
        decoder_->add({path});
    }
    const size_t before = p.others.size();
    std::erase_if(p.others, [&](Picture& o) {
        if (frame_ - o.lastDrawnFrame <= kCachedTextureIdleFrames) return false;
        dispose(o.texture);
        textureBytes_ -= o.bytes;
        return true;
    });
    if (p.others.size() != before) epoch_ = newEpoch();
}

void Renderer::followDrawnScales() {
    for (auto& [path, p] : pictures_) {
        if (!p.others.empty() || (p.notedFrame == frame_ && !p.otherSizes.empty())) followOtherSizes(path, p);
        if (p.lastDrawnFrame != frame_ || !p.texture || resizing_.count(path)) continue;
        const SDL_Point want = textureSizeWanted(p);
        if (want.x == p.texW && want.y == p.texH) {
            p.wantFrames = 0;
            continue;
        }
        if (want.x != p.wantW || want.y != p.wantH) {
            p.wantW = want.x;
            p.wantH = want.y;
            p.wantFrames = 0;
        }
        if (++p.wantFrames < kSteadyScaleFrames) continue;
        p.wantFrames = 0;
        resizing_[path].push_back(want);
        decoder_->add({path});
    }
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
        dropOthers(it->second);
        dispose(it->second.texture);
        textureBytes_ -= it->second.bytes;
        pictures_.erase(it);
        epoch_ = newEpoch();
    }
    if (missing_.erase(path)) epoch_ = newEpoch();
    maskBounds_.erase(path);
    resizing_.erase(path);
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
        dispose(c.tex);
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
                           Color tint, float alpha, SDL_BlendMode blend, DrawMemo* memo) {
    const_cast<Picture&>(p).lastDrawnFrame = frame_;
    SDL_Rect want = src ? *src : SDL_Rect{0, 0, p.width, p.height};
    if (memo) {
        DrawMemo::Inputs in;
        in.picture = &p;
        in.epoch = epoch_;
        in.t = t;
        in.src = want;
        in.dst = localDst;
        in.tint = tint;
        in.alpha = alpha;
        in.blend = blend;
        in.view = view_;
        if (memo->filled && (memo->inputs == in || reframe(*memo, in, p))) {
            markDrawn(p, memo->draw.tex);
            if (memo->queued) noteDrawnScale(const_cast<Picture&>(p), want, t, localDst);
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
    const SDL_Point size = noteDrawnScale(const_cast<Picture&>(p), want, t, localDst);
    // Drawn at one of its other sizes, it takes the texture made at that size.
    const Picture* use = &p;
    if (!sameSize(size, {p.texW, p.texH}))
        for (const Picture& o : p.others)
            if (o.texture && sameSize(size, {o.texW, o.texH})) {
                use = &o;
                const_cast<Picture&>(o).lastDrawnFrame = frame_;
            }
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
    in.epoch = epoch_;
    in.t = t;
    in.tint = tint;
    in.alpha = alpha;
    in.view = view_;
    if (!(in == memo.inputs)) return false;
    const auto* p = static_cast<const Picture*>(memo.inputs.picture);
    const_cast<Picture*>(p)->lastDrawnFrame = frame_;
    markDrawn(*p, memo.draw.tex);
    if (memo.queued) noteDrawnScale(*const_cast<Picture*>(p), memo.inputs.src, t, memo.inputs.dst);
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
    list_.draws().back().clip = clipIndex_;
}

Renderer::DeviceBox Renderer::device(float x0, float y0, float x1, float y1) const {
    return DeviceBox{snapWhole(x0 * view_.scaleX), snapWhole(y0 * view_.scaleY), snapWhole(x1 * view_.scaleX),
                     snapWhole(y1 * view_.scaleY)};
}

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
    if (SDL_GetTextureScaleMode(tex, &now) != 0 || now == mode) return;
    // SDL applies a texture's filter when it runs its queue of draws, not when each draw is queued: the
    // draws queued so far must run with the filter they were made with.
    SDL_RenderFlush(sdl_);
    SDL_SetTextureScaleMode(tex, mode);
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
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        for (const Point& p : {pts[0], pts[i], pts[i + 1]}) v.push_back(SDL_Vertex{{p.x, p.y}, col, {0, 0}});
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
    std::vector<SDL_Vertex>& v = list_.vertices();
    const size_t first = v.size();
    auto at = [&](float r, int i) {
        float a = 2 * kPi * i / n;
        Point p = t.apply({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        return SDL_Vertex{{p.x, p.y}, col, {0, 0}};
    };
    for (int i = 0; i < n; ++i) {
        SDL_Vertex a0 = at(r0, i), a1 = at(r1, i), b0 = at(r0, i + 1), b1 = at(r1, i + 1);
        for (const SDL_Vertex& vx : {a0, a1, b1, a0, b1, b0}) v.push_back(vx);
    }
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
    return SDL_Color{scaled(c.r, f), scaled(c.g, f), scaled(c.b, f), c.a};
}
}  // namespace

void Renderer::submit() {
    // Every draw is held in device pixels, which SDL takes unscaled.
    SDL_RenderSetScale(sdl_, 1, 1);
    const float clearDim = list_.plan(true);
    SDL_RenderSetClipRect(sdl_, nullptr);
    if (!list_.paintsAll(SDL_Rect{0, 0, outW_, outH_})) {
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_Color clear = dimmed(SDL_Color{clear_.r8(), clear_.g8(), clear_.b8(), clear_.a8()}, clearDim);
        SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(sdl_);
    }
    int clip = -1;
    std::vector<SDL_Vertex>& vertices = list_.vertices();
    const std::vector<DrawList::Part>& parts = list_.parts();
    for (const Draw& d : list_.draws()) {
        if (d.skip) continue;
        if (d.clip != clip) {
            clip = d.clip;
            SDL_RenderSetClipRect(sdl_, clip < 0 ? nullptr : &list_.clips()[static_cast<size_t>(clip)]);
        }
        const SDL_Color c = d.dim < 1 ? dimmed(d.color, d.dim) : d.color;
        switch (d.kind) {
            case Draw::Kind::Texture:
                submitTexture(d, c);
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
    SDL_RenderSetScale(sdl_, view_.scaleX, view_.scaleY);
}

void Renderer::submitTexture(const Draw& d, SDL_Color c) {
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
    const std::vector<DrawList::Part>& parts = list_.parts();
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
