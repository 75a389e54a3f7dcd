// Pictures as textures on an SDL_Renderer: decoded ahead or on first use, scaled to the window, then freed.
#pragma once

#include <SDL.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace platform {

struct PictureSlot;

// A picture file decoded to a surface, safe to call on any thread; textures are made on the main one.
struct DecodedPicture {
    SDL_Surface* surface = nullptr;  // the kept part, RGBA; null when nothing is kept or decoding failed
    int width = 0, height = 0;       // the whole file
    SDL_Rect kept{};                 // the smallest box around the pixels that are not fully transparent
    bool opaque = false;             // every kept pixel fully opaque
    bool ok = false;                 // the file was decoded
    // A few large rectangles of fully opaque pixels, in the kept part: what a draw of it hides beneath.
    std::array<SDL_Rect, 3> opaqueRects{};
    uint8_t opaqueCount = 0;
};
DecodedPicture decodePicture(const std::string& path);

// Decodes pictures on a worker thread ahead of their first draw: the start-up has idle time while its splash
// shows, and a picture decoded then costs its first frame only the texture.
class PictureDecoder {
  public:
    PictureDecoder() = default;
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    void add(const std::vector<std::string>& paths);
    // The picture decoded for `path`, waiting for it if it is still queued; nullopt when it was never asked
    // for.
    std::optional<DecodedPicture> take(const std::string& path);
    // A picture the worker has finished, if there is one, without waiting.
    std::optional<std::pair<std::string, DecodedPicture>> takeDecoded();

  private:
    void work();
    std::mutex mutex_;
    std::condition_variable queued_, done_;
    std::deque<std::string> queue_;
    std::unordered_map<std::string, DecodedPicture> decoded_;
    std::unordered_set<std::string> asked_;  // queued, being decoded or decoded, not yet taken
    void tookOne(const DecodedPicture& d);   // with the lock held
    size_t waitingBytes_ = 0;                // of the pictures decoded, not yet taken
    std::string wanted_;                     // the picture take() waits for, if any
    std::thread worker_;
    bool stopping_ = false;
};

// The pixel formats a renderer's textures are made in, for opaque pictures and for the others; unknown keeps
// the decoded surface's. Only the software renderer, drawing into a window of a 32-bit format, has any.
struct TextureFormats {
    Uint32 opaque = SDL_PIXELFORMAT_UNKNOWN, alpha = SDL_PIXELFORMAT_UNKNOWN;
};
TextureFormats textureFormatsFor(bool softwareRenderer, Uint32 windowFormat);

// Keys for PictureCache::cachedTexture, unique for the whole process.
uint64_t newTextureKey();

// Every texture made on one SDL renderer, and how long each lives: pictures by path and textures the caller
// makes (text). A texture given up while a frame is open stays until the frame is drawn, for the draws held
// until then.
class PictureCache {
  public:
    // Does not own the SDL renderer. A decoder given here may already be decoding pictures, from before the
    // SDL renderer was made.
    explicit PictureCache(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder = nullptr);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // A picture file on the renderer. Only the part of the file that is not fully transparent is kept in the
    // texture: the rest would cost memory and fill rate for nothing.
    struct Picture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;  // the whole file
        SDL_Rect kept{};            // the part of the file the texture holds
        bool opaque = false;        // every kept pixel is fully opaque: drawn without blending when it can be
        std::array<SDL_Rect, 3> opaqueRects{};  // in the texture: what a draw of it hides beneath
        uint8_t opaqueCount = 0;
        size_t bytes = 0;
        uint64_t lastDrawnFrame = 0;  // 0 until first drawn
        // Texture pixels per file pixel, on each axis: the texture is made at the scale the picture is shown
        // at in the window, so that its draws there cost no filtering and can be cut like any 1:1 draw.
        float texelsX = 1, texelsY = 1;
        int texW = 0, texH = 0;
        // The device pixels per file pixel of its first draw in the frame noted last, and the texture sizes
        // its other draws then wanted; turned or at too many sizes, it keeps the file's own texels
        // for good.
        uint64_t notedFrame = 0;
        float drawnX = 1, drawnY = 1;
        std::vector<SDL_Point> otherSizes;
        bool oneScale = true;
        // A texture size wanted for this many frames in a row; made once it has held a little while.
        int wantW = 0, wantH = 0, wantFrames = 0;
        // Textures of the same picture at the other sizes it is shown at (a cloud drawn large and small),
        // each wanted at wantW x wantH; until made, one has no texture.
        std::vector<Picture> others;
    };

    // Starts decoding these pictures on a worker thread; they become textures at the end of the frames that
    // follow, or when first drawn, whichever comes first. Until drawn once, the cache keeps them.
    void preload(const std::vector<std::string>& paths) { decoder_->add(paths); }
    // A picture by absolute path, loaded on first use; nullptr (and one diagnostic line) when it cannot be.
    const Picture* picture(const std::string& path);
    // The same through a slot the caller keeps: a path met again, while no picture was dropped in between,
    // is answered from the slot.
    const Picture* picture(const std::string& path, PictureSlot& slot);
    // Drops what is cached of a picture, so that the file is read again.
    void forget(const std::string& path);
    // Frees the pictures not in `inUse`, but for the most recently drawn ones within a small budget, which a
    // scene coming back soon finds still there.
    void keepPictures(const std::unordered_set<std::string>& inUse);
    bool hasPicture(const std::string& path) const { return pictures_.count(path) != 0; }
    // A texture made by the caller and kept until `key` asks for a new `version` or stops being used.
    SDL_Texture* cachedTexture(uint64_t key, uint64_t version, const std::function<SDL_Surface*()>& make);
    // The opaque part of a mask picture drawn w x h centred on (0, 0), in those local units.
    Bounds maskOpaqueBounds(const std::string& path, float w, float h);
    size_t textureMemory() const { return textureBytes_; }
    // Counts the textures given up so far: a texture made after one was may take its address.
    uint64_t texturesGivenUp() const { return texturesGivenUp_; }
    // Changes whenever a picture, or the word that one cannot be loaded, is dropped: what was looked up
    // before may point at what is gone. Unique among all caches, so that nothing is taken for another's.
    uint64_t epoch() const { return epoch_; }

    // A frame opens on a window of w x h device pixels, at this many device pixels per content unit; until it
    // is drawn, textures given up are kept.
    void beginFrame(int w, int h, float scaleX, float scaleY);
    // After the frame is drawn: frees what it gave up, makes textures of pictures decoded ahead within a
    // small time budget, makes again those shown at a new size, and frees cached textures not used for a
    // while.
    void endFrame();

    // What the draws of a frame tell the cache: `p` was drawn, or `texture`, one of its other sizes, was.
    void markDrawn(const Picture& p);
    void markSizeDrawn(const Picture& p, SDL_Texture* texture);
    // Notes the scale of a draw of the picture, whole or the part `want` of it, and gives the size of the
    // whole texture it wants at that scale, {0, 0} for none.
    SDL_Point noteDrawnScale(const Picture& p, const SDL_Rect& want, const Transform& t, Bounds localDst);
    // The texture of `p` made at `size`: one of its other sizes, or else its own.
    const Picture& textureAt(const Picture& p, SDL_Point size);

  private:
    const Picture* makePicture(const std::string& path, DecodedPicture d);
    void makePicturesDecodedAhead();
    // The texture size `p` is wanted at: the scale its draws show it at, up to twice the file's texels; or,
    // until drawn at one scale, the file's own size, but for a picture larger than the window on both sides,
    // first made at the size that covers the window.
    SDL_Point textureSizeWanted(const Picture& p) const;
    // Asks for pictures whose texture has stood at the wrong size for a few frames to be decoded again.
    void followDrawnScales();
    // Makes the texture of `p` from `d` (the file's kept part) at `size`, in place of the one it has; on the
    // last use of `d` its surface may be freed early (then null).
    void setTexture(Picture& p, DecodedPicture& d, SDL_Point size, bool lastUse);
    void followOtherSizes(const std::string& path, Picture& p);
    void dropOthers(Picture& p);
    // A texture of the surface in the format it is drawn from best (see textureFormatsFor).
    SDL_Texture* makeTexture(SDL_Surface* s, bool opaque);
    // Gives up a texture of `bytes`, and sets both to none.
    void release(SDL_Texture*& texture, size_t& bytes);
    // Destroys a texture, or keeps it until the frame is drawn if a held draw may still use it.
    void dispose(SDL_Texture* tex);

    SDL_Renderer* sdl_;
    // The formats textures are made in, for opaque pictures and for the others; unknown keeps the surface's.
    Uint32 opaqueFormat_ = SDL_PIXELFORMAT_UNKNOWN, alphaFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    std::unique_ptr<PictureDecoder> decoder_;
    std::unordered_map<std::string, Picture> pictures_;
    uint64_t epoch_;
    std::unordered_set<std::string> missing_;  // said once, never tried again until forgotten
    // Decoding again, for textures of these sizes.
    std::unordered_map<std::string, std::vector<SDL_Point>> resizing_;
    std::unordered_map<std::string, Bounds> maskBounds_;
    struct Cached {
        SDL_Texture* tex = nullptr;
        uint64_t version = 0;
        uint64_t lastUsedFrame = 0;
        size_t bytes = 0;
    };
    std::unordered_map<uint64_t, Cached> cached_;
    bool open_ = false;  // between beginFrame and endFrame
    std::vector<SDL_Texture*> doomed_;
    int outW_ = 0, outH_ = 0;        // device pixels
    float scaleX_ = 1, scaleY_ = 1;  // device pixels per content unit
    uint64_t frame_ = 0;
    size_t textureBytes_ = 0;
    uint64_t texturesGivenUp_ = 0;
};

}  // namespace platform
