// Drawing onto an SDL_Renderer in content units: pictures by path, shapes, clipping.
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

#include "platform/display.h"
#include "platform/draw_list.h"
#include "platform/geometry.h"

namespace platform {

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

// Keys for Renderer::cachedTexture, unique for the whole process.
uint64_t newTextureKey();

class Renderer {
  public:
    // Does not own the SDL renderer; owns every texture it makes on it. A decoder given here may already be
    // decoding pictures, from before the SDL renderer was made.
    explicit Renderer(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* sdl() const { return sdl_; }
    // Starts decoding these pictures on a worker thread; they become textures at the end of the frames that
    // follow, or when first drawn, whichever comes first. Until drawn once, the cache keeps them.
    void preload(const std::vector<std::string>& paths) { decoder_->add(paths); }
    // Draws are held from here to endFrame, which hands SDL only what will show: what later opaque paint
    // covers is left out, and a black layer dimming the whole screen becomes darker colours beneath it.
    void beginFrame(Color clear);
    // Draws the frame; then makes textures of pictures decoded ahead, within a small time budget, and frees
    // cached text textures that were not used for a while.
    void endFrame();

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

    // `src` is in the file's pixels (the whole file when null), `localDst` where it lands in local units. An
    // object that draws the picture frame after frame keeps a memo, which spares its steady frames the work.
    void drawPicture(const Picture& p, const SDL_Rect* src, const Transform& t, Bounds localDst, Color tint,
                     float alpha, SDL_BlendMode blend = SDL_BLENDMODE_BLEND, DrawMemo* memo = nullptr);
    // Queues the draw kept in `memo` again, for a caller whose picture, part of it, box and blend are the
    // ones the memo was made with: true when nothing else it depends on changed either, false when the caller
    // must draw through drawPicture.
    bool redraw(DrawMemo& memo, const Transform& t, Color tint, float alpha);
    void drawImage(const std::string& path, const SDL_Rect* src, const Transform& t, Bounds localDst,
                   Color tint, float alpha);
    void drawTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst, Color tint,
                     float alpha, SDL_BlendMode blend = SDL_BLENDMODE_BLEND);
    void fillQuad(const Transform& t, Bounds box, Color c, float alpha);
    void strokeQuad(const Transform& t, Bounds box, float width, Color c, float alpha);
    void fillCircle(const Transform& t, Point centre, float radius, Color c, float alpha);
    void strokeCircle(const Transform& t, Point centre, float radius, float width, Color c, float alpha);
    void drawLine(const Transform& t, Point a, Point b, float width, Color c, float alpha);

    // Clipping in content units; nested clips intersect.
    void pushClip(Bounds content);
    void popClip();
    bool clipIsEmpty() const { return !clips_.empty() && clips_.back().empty(); }

    // The opaque part of a mask picture drawn w x h centred on (0, 0), in those local units.
    Bounds maskOpaqueBounds(const std::string& path, float w, float h);

    size_t textureMemory() const { return textureBytes_; }
    // The pixels drawn since the frame began, in content units, each layer counted: the overdraw.
    double pixelsDrawn() const { return pixelsDrawn_; }
    // The draws handed to SDL for the frame drawn last.
    size_t drawCalls() const { return drawCalls_; }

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
    // Notes the scale of a draw of the picture, whole or a part of it, and gives the size of the whole
    // texture it wants at that scale, {0, 0} for none.
    SDL_Point noteDrawnScale(Picture& p, const SDL_Rect& want, const Transform& t, Bounds localDst);
    void followOtherSizes(const std::string& path, Picture& p);
    void markDrawn(const Picture& p, SDL_Texture* tex);
    void dropOthers(Picture& p);
    // The draw held for the frame, or null when it shows nothing.
    const Draw* queueTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst,
                             Color tint, float alpha, SDL_BlendMode blend, const Picture* hiding);
    void hideWith(Draw& d, const Picture& p, bool oneToOne) const;
    // A sheet's next frame drawn where the one before was: only the part of the texture changes, as long as
    // both parts lie wholly in what the texture keeps and the picture hides nothing beneath. Then the memo
    // takes the new part, and true.
    bool reframe(DrawMemo& memo, const DrawMemo::Inputs& in, const Picture& p) const;
    void queueAgain(const DrawMemo& memo);
    void fillPolygon(const std::vector<Point>& pts, Color c, float alpha);
    void queueVertices(size_t first, double area);
    void applyClip();
    double visibleArea(Bounds box) const;  // within the clip and the screen
    // A box in device pixels, not yet rounded; snapped once for both of the rectangles made from it.
    struct DeviceBox {
        float x0, y0, x1, y1;
    };
    DeviceBox device(float x0, float y0, float x1, float y1) const;
    SDL_Rect outerBox(const DeviceBox& b) const;  // device pixels touched, within the clip
    SDL_Rect innerBox(const DeviceBox& b) const;  // device pixels wholly inside, and the clip
    void submit();
    void submitTexture(const Draw& d, SDL_Color c);
    void setScaleMode(SDL_Texture* tex, SDL_ScaleMode mode);
    void useTexture(SDL_Texture* tex, SDL_Color mod, SDL_BlendMode blend, SDL_ScaleMode scale);
    // Destroys a texture, or keeps it until the frame is drawn if a held draw may still use it.
    void dispose(SDL_Texture* tex);

    SDL_Renderer* sdl_;
    std::unique_ptr<PictureDecoder> decoder_;
    std::unordered_map<std::string, Picture> pictures_;
    // Changes whenever a picture, or the word that one cannot be loaded, is dropped: the slots filled before
    // may point at what is gone. Unique among all renderers, so that no slot is taken for another's.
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
    // The settings last given to SDL for the texture drawn last.
    struct TextureState {
        SDL_Texture* tex = nullptr;
        SDL_Color mod{};
        SDL_BlendMode blend = SDL_BLENDMODE_INVALID;
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
    } state_;
    std::vector<Bounds> clips_;
    DrawList list_;
    int clipIndex_ = -1;  // the clip in force, in the list's clips
    DrawView view_;       // what that clip, or the screen, leaves
    Color clear_;
    bool open_ = false;  // between beginFrame and endFrame
    std::vector<SDL_Texture*> doomed_;
    int outW_ = 0, outH_ = 0;  // device pixels
    uint64_t frame_ = 0;
    size_t textureBytes_ = 0;
    double pixelsDrawn_ = 0;
    size_t drawCalls_ = 0;
    Bounds screen_;
};

}  // namespace platform
