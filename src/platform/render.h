// Drawing onto an SDL_Renderer in content units: a frame's draws are held, planned, then handed to SDL.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/display.h"
#include "platform/draw_list.h"
#include "platform/geometry.h"
#include "platform/picture_cache.h"
#include "platform/still_layers.h"

namespace platform {

// Everything the game draws goes through here. Pictures come from its cache, which owns every texture made
// on the SDL renderer; the draws themselves are held from beginFrame to endFrame, which hands SDL only what
// will show.
class Renderer {
  public:
    // Does not own the SDL renderer. A decoder given here may already be decoding pictures, from before the
    // SDL renderer was made.
    explicit Renderer(SDL_Renderer* sdl, std::unique_ptr<PictureDecoder> decoder = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* sdl() const { return sdl_; }
    // Draws are held from here to endFrame, which hands SDL only what will show: what later opaque paint
    // covers is left out, and a black layer dimming the whole screen becomes darker colours beneath it.
    void beginFrame(Color clear);
    // Draws the frame; then makes textures of pictures decoded ahead, within a small time budget, and frees
    // cached text textures that were not used for a while.
    void endFrame();

    using Picture = PictureCache::Picture;
    // The picture cache's calls (picture_cache.h), made through the renderer as the game makes them.
    void preload(const std::vector<std::string>& paths) { pictures_.preload(paths); }
    const Picture* picture(const std::string& path) { return pictures_.picture(path); }
    const Picture* picture(const std::string& path, PictureSlot& slot) {
        return pictures_.picture(path, slot);
    }
    void forget(const std::string& path) { pictures_.forget(path); }
    void keepPictures(const std::unordered_set<std::string>& inUse) { pictures_.keepPictures(inUse); }
    bool hasPicture(const std::string& path) const { return pictures_.hasPicture(path); }
    SDL_Texture* cachedTexture(uint64_t key, uint64_t version, const std::function<SDL_Surface*()>& make) {
        return pictures_.cachedTexture(key, version, make);
    }
    Bounds maskOpaqueBounds(const std::string& path, float w, float h) {
        return pictures_.maskOpaqueBounds(path, w, h);
    }
    size_t textureMemory() const { return pictures_.textureMemory(); }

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

    // The pixels drawn since the frame began, in content units, each layer counted: the overdraw.
    double pixelsDrawn() const { return pixelsDrawn_; }
    // The draws handed to SDL for the frame drawn last.
    size_t drawCalls() const { return drawCalls_; }

  private:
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
    // Plans the list's draws and hands them to SDL, on the clear colour where nothing paints.
    void drawPlanned(DrawList& list, SDL_Color clear);
    // Draws the frame's still draws into their texture; false when it cannot be had.
    bool drawStills(SDL_Color clear);
    void submitTexture(const Draw& d, SDL_Color c, const DrawList& list);
    void setScaleMode(SDL_Texture* tex, SDL_ScaleMode mode);
    void useTexture(SDL_Texture* tex, SDL_Color mod, SDL_BlendMode blend, SDL_ScaleMode scale);

    SDL_Renderer* sdl_;
    PictureCache pictures_;
    // The settings last given to SDL for the texture drawn last, in the frame being handed to SDL.
    struct TextureState {
        SDL_Texture* tex = nullptr;
        SDL_Color mod{};
        SDL_BlendMode blend = SDL_BLENDMODE_INVALID;
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
    } state_;
    std::vector<Bounds> clips_;
    DrawList list_;
    // On the software renderer in a window, what stays the same from frame to frame is kept drawn in a
    // texture of the window's format.
    Uint32 stillFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    StillLayers stills_;
    DrawList stillList_;
    SDL_Texture* stillTexture_ = nullptr;
    uint64_t texturesGivenUp_ = 0;  // by the picture cache when the stills were last looked at
    Color stillsClear_;             // the frame's clear colour then
    int framesWithoutStills_ = 0;
    int clipIndex_ = -1;  // the clip in force, in the list's clips
    DrawView view_;       // what that clip, or the screen, leaves
    Color clear_;
    int outW_ = 0, outH_ = 0;  // device pixels
    double pixelsDrawn_ = 0;
    size_t drawCalls_ = 0;
    Bounds screen_;
};

}  // namespace platform
