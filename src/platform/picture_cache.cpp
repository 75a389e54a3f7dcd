// Pictures as textures on an SDL_Renderer: decoded ahead or on first use, scaled to the window, then freed.
#include "platform/picture_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/display.h"
#include "platform/picture_file.h"

namespace platform {

namespace {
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

TextureFormats textureFormatsFor(bool softwareRenderer, Uint32 windowFormat) {
    if (!softwareRenderer) return {};
    switch (windowFormat) {
        case SDL_PIXELFORMAT_RGB888:
            return {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888};
        case SDL_PIXELFORMAT_BGR888:
            return {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888};
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_RGBA8888:
        case SDL_PIXELFORMAT_BGRA8888:
            return {windowFormat, windowFormat};
        default:
            return {};
    }
}

PictureCache::PictureCache(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder)
    : sdl_(sdl),
      decoder_(decoder ? std::move(decoder) : std::make_unique<PictureDecoder>()),
      epoch_(newEpoch()) {
    // The software renderer copies a texture in the window's own channel order with a plain memory copy, and
    // blends one with the same colour channels on SDL's fast path; any other order it converts pixel by
    // pixel on every draw, which costs most of its frame. The GPU renderers take any order for free.
    SDL_RendererInfo info{};
    SDL_Window* window = SDL_RenderGetWindow(sdl_);
    if (window && SDL_GetRendererInfo(sdl_, &info) == 0) {
        const TextureFormats f =
            textureFormatsFor((info.flags & SDL_RENDERER_SOFTWARE) != 0, SDL_GetWindowPixelFormat(window));
        opaqueFormat_ = f.opaque;
        alphaFormat_ = f.alpha;
    }
}

SDL_Texture* PictureCache::makeTexture(SDL_Surface* s, bool opaque) {
    const Uint32 want = opaque ? opaqueFormat_ : alphaFormat_;
    if (want == SDL_PIXELFORMAT_UNKNOWN || want == s->format->format)
        return SDL_CreateTextureFromSurface(sdl_, s);
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, want, 0);
    if (!converted) return SDL_CreateTextureFromSurface(sdl_, s);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl_, converted);
    SDL_FreeSurface(converted);
    return tex;
}

PictureCache::~PictureCache() {
    for (SDL_Texture* t : doomed_) SDL_DestroyTexture(t);
    for (auto& [path, p] : pictures_) {
        SDL_DestroyTexture(p.texture);
        for (Picture& o : p.others) SDL_DestroyTexture(o.texture);
    }
    for (auto& [key, c] : cached_)
        if (c.tex) SDL_DestroyTexture(c.tex);
}

void PictureCache::dispose(SDL_Texture* tex) {
    if (!tex) return;
    ++texturesGivenUp_;
    if (open_) {
        doomed_.push_back(tex);
    } else {
        SDL_DestroyTexture(tex);
    }
}

void PictureCache::release(SDL_Texture*& texture, size_t& bytes) {
    dispose(texture);
    textureBytes_ -= bytes;
    texture = nullptr;
    bytes = 0;
}

void PictureCache::beginFrame(int w, int h, float scaleX, float scaleY) {
    ++frame_;
    open_ = true;
    outW_ = w;
    outH_ = h;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
}

void PictureCache::endFrame() {
    open_ = false;
    for (SDL_Texture* t : doomed_) SDL_DestroyTexture(t);
    doomed_.clear();
    makePicturesDecodedAhead();
    followDrawnScales();
    for (auto it = cached_.begin(); it != cached_.end();) {
        if (frame_ - it->second.lastUsedFrame > kCachedTextureIdleFrames) {
            release(it->second.tex, it->second.bytes);
            it = cached_.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCache::makePicturesDecodedAhead() {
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

const PictureCache::Picture* PictureCache::picture(const std::string& path) {
    auto it = pictures_.find(path);
    if (it != pictures_.end()) return &it->second;
    if (missing_.count(path)) return nullptr;
    DecodedPicture d = decoder_->take(path).value_or(DecodedPicture{});
    if (!d.ok) d = decodePicture(path);
    return makePicture(path, d);
}

const PictureCache::Picture* PictureCache::makePicture(const std::string& path, DecodedPicture d) {
    Picture p{.width = d.width,
              .height = d.height,
              .kept = d.kept,
              .opaque = d.opaque,
              .opaqueRects = d.opaqueRects,
              .opaqueCount = d.opaqueCount};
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

SDL_Point PictureCache::textureSizeWanted(const Picture& p) const {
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

void PictureCache::setTexture(Picture& p, DecodedPicture& d, SDL_Point size, bool lastUse) {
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
    SDL_Texture* tex = makeTexture(s, p.opaque);
    if (tex) {
        if (p.texture) release(p.texture, p.bytes);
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

SDL_Point PictureCache::noteDrawnScale(const Picture& drawn, const SDL_Rect& want, const Transform& t,
                                       Bounds localDst) {
    // Pictures are handed out read-only; what their draws note is the cache's own.
    Picture& p = const_cast<Picture&>(drawn);
    if (!p.oneScale) return {0, 0};
    // Parts of a sheet (glyphs, frames) drawn at one scale take their part of the sheet made at that scale.
    const float fx = localDst.width() / static_cast<float>(want.w) * t.scaleX() * scaleX_;
    const float fy = localDst.height() / static_cast<float>(want.h) * std::fabs(t.scaleY()) * scaleY_;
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

void PictureCache::dropOthers(Picture& p) {
    for (Picture& o : p.others) release(o.texture, o.bytes);
    if (!p.others.empty()) epoch_ = newEpoch();
    p.others.clear();
}

void PictureCache::markDrawn(const Picture& p) {
    const_cast<Picture&>(p).lastDrawnFrame = frame_;
}

void PictureCache::markSizeDrawn(const Picture& p, SDL_Texture* texture) {
    for (const Picture& o : p.others)
        if (o.texture == texture) markDrawn(o);
}

const PictureCache::Picture& PictureCache::textureAt(const Picture& p, SDL_Point size) {
    // Drawn at one of its other sizes, it takes the texture made at that size.
    const Picture* use = &p;
    if (!sameSize(size, {p.texW, p.texH}))
        for (const Picture& o : p.others)
            if (o.texture && sameSize(size, {o.texW, o.texH})) {
                use = &o;
                markDrawn(o);
            }
    return *use;
}

void PictureCache::followOtherSizes(const std::string& path, Picture& p) {
    const SDL_Point main = textureSizeWanted(p);
    // Sizes noted in an earlier frame are not drawn in this one.
    if (p.notedFrame != frame_) p.otherSizes.clear();
    for (SDL_Point size : p.otherSizes) {
        if (sameSize(size, main)) continue;
        auto o = std::find_if(p.others.begin(), p.others.end(), [&](const Picture& other) {
            return sameSize({other.wantW, other.wantH}, size);
        });
        if (o == p.others.end()) {
            p.others.push_back(Picture{.width = p.width,
                                       .height = p.height,
                                       .kept = p.kept,
                                       .opaque = p.opaque,
                                       .wantW = size.x,
                                       .wantH = size.y});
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
        release(o.texture, o.bytes);
        return true;
    });
    if (p.others.size() != before) epoch_ = newEpoch();
}

void PictureCache::followDrawnScales() {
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

const PictureCache::Picture* PictureCache::picture(const std::string& path, PictureSlot& slot) {
    if (slot.epoch == epoch_ && slot.path == path) return static_cast<const Picture*>(slot.picture);
    const Picture* p = picture(path);
    slot.path = path;
    slot.epoch = epoch_;
    slot.picture = p;
    return p;
}

void PictureCache::forget(const std::string& path) {
    auto it = pictures_.find(path);
    if (it != pictures_.end()) {
        dropOthers(it->second);
        release(it->second.texture, it->second.bytes);
        pictures_.erase(it);
        epoch_ = newEpoch();
    }
    if (missing_.erase(path)) epoch_ = newEpoch();
    maskBounds_.erase(path);
    resizing_.erase(path);
}

void PictureCache::keepPictures(const std::unordered_set<std::string>& inUse) {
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

SDL_Texture* PictureCache::cachedTexture(uint64_t key, uint64_t version,
                                         const std::function<SDL_Surface*()>& make) {
    Cached& c = cached_[key];
    c.lastUsedFrame = frame_;
    if (c.tex && c.version == version) return c.tex;
    if (c.tex) release(c.tex, c.bytes);
    c.version = version;
    if (SDL_Surface* s = make()) {
        c.tex = makeTexture(s, false);
        if (c.tex) {
            SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
            c.bytes = static_cast<size_t>(s->w) * s->h * 4;
            textureBytes_ += c.bytes;
        }
        SDL_FreeSurface(s);
    }
    return c.tex;
}

Bounds PictureCache::maskOpaqueBounds(const std::string& path, float w, float h) {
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
