// A frame's draws, held until the frame ends so that each can be cut down to what will still show.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace platform {

// The common part of two rectangles, as SDL_IntersectRect gives it, without a library call for each of the
// thousands a frame asks for.
inline bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) {
        out.w = out.h = 0;
        return false;
    }
    out.x = a.x > b.x ? a.x : b.x;
    out.w = (a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w) - out.x;
    out.y = a.y > b.y ? a.y : b.y;
    out.h = (a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h) - out.y;
    return out.w > 0 && out.h > 0;
}

inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// One draw as the renderer will hand it to SDL. Rectangles named `box`, `hides` and `clip` are in device
// pixels; `dst` and the vertices are in content units, as SDL takes them.
struct Draw {
    enum class Kind : uint8_t { Texture, Fill, Geometry, Line };
    Kind kind = Kind::Fill;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    bool cuttable =
        false;  // a part of it can be drawn alone with the same pixels (texels one to one, or a fill)
    bool wholeScreen = false;             // a fill that paints every pixel of the screen
    SDL_Color color{255, 255, 255, 255};  // texture modulation, fill or line colour; vertices carry their own
    SDL_Texture* tex = nullptr;
    SDL_Rect src{};   // in the texture
    SDL_FRect dst{};  // a line keeps its ends here: (x, y) to (w, h)
    double angle = 0;
    uint32_t first = 0, count = 0;  // vertices, for geometry
    int clip = -1;                  // index in the frame's clips, -1 for none
    SDL_Rect box{};                 // every device pixel it may touch, within its clip and the screen
    double area = 0;                // the pixels it counts when drawn whole, in content units
    uint8_t hidesCount = 0;
    std::array<SDL_Rect, 3> hides{};  // device pixels it paints fully opaque, within its clip
    // Filled in by DrawList::plan.
    bool skip = false;
    float dim = 1;                      // the colour factor of the dimming layers folded into it
    uint32_t firstPart = 0, parts = 0;  // the pieces of `box` to draw instead of the whole, when cut
};

// What the renderer sees when it works out a draw's boxes: the part of the content the clip in force leaves
// (within the screen), the same in device pixels rounded out and in, and the device pixels per content unit.
struct DrawView {
    Bounds visible;
    SDL_Rect outer{}, inner{};
    float scaleX = 1, scaleY = 1;
    bool operator==(const DrawView&) const = default;
};

// The last draw of a picture that an object made, kept by the object: most objects stand still from one frame
// to the next, and a draw whose inputs are the same is queued as it was without being worked out again.
// Anything that moves it (its own place, a parent's, an animation, the clip, the picture being loaded anew)
// changes the inputs. Numbers compare by value: a zero equals a negative zero, which the renderer draws
// alike, and a NaN never equals itself, which costs such a draw only being worked out again.
struct DrawMemo {
    struct Inputs {
        const void* picture = nullptr;
        uint64_t epoch = 0;  // the renderer's picture epoch
        Transform t;
        SDL_Rect src{};
        Bounds dst;
        Color tint;
        float alpha = 0;
        int blend = 0;
        DrawView view;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs;
    bool filled = false;  // inputs were kept at all
    bool queued = false;  // those inputs made a draw, kept in `draw`
    Draw draw;
};

class DrawList {
  public:
    void clear();
    std::vector<Draw>& draws() { return draws_; }
    std::vector<SDL_Vertex>& vertices() { return vertices_; }
    std::vector<SDL_Rect>& clips() { return clips_; }
    const std::vector<Draw>& drawsView() const { return draws_; }
    const std::vector<SDL_Rect>& clipsView() const { return clips_; }
    // The frame's draws become these, as if each had been added in turn; clips and vertices stay.
    void replaceDraws(const std::vector<Draw>& draws);
    // A piece of a draw; an opaque one is drawn without blending.
    struct Part {
        SDL_Rect rect;
        bool opaque;
    };
    const std::vector<Part>& parts() const { return parts_; }
    // Holds a draw for the frame; one whose box is empty shows nothing and is left out.
    void add(const Draw& d);

    // Decides what each draw still shows: a draw wholly under later opaque paint is skipped, one partly under
    // it is cut to the rest when `cutting` allows and the draw can be, and a black layer over the whole
    // screen is folded into the colours of everything beneath it. Returns the colour factor for the frame's
    // clear colour.
    float plan(bool cutting);
    // After plan: whether the frame's opaque paint covers all of `screen`, so that clearing it first would
    // show nowhere.
    bool paintsAll(const SDL_Rect& screen);

  private:
    // Takes `o` out of the pieces in scratch_, putting what it covered in `inside` when asked; false, with
    // nothing changed, when `o` covers none of them or the pieces would grow too many.
    bool cutAway(const SDL_Rect& o, std::vector<SDL_Rect>* inside);
    std::vector<Draw> draws_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<SDL_Rect> clips_;
    std::vector<Part> parts_;
    std::vector<SDL_Rect> hiders_;
    SDL_Rect hidersBound_{};  // holds every rectangle ever put in hiders_ this plan
    std::vector<SDL_Rect> scratch_, next_, inside_;
    std::vector<std::pair<long, size_t>> order_;  // hiders over the draw: area in common, index
    // A draw that paints something fully opaque, or a dimming layer, is in the frame: without either,
    // planning has nothing to leave out or fold.
    bool planNeeded_ = false;
    size_t firstNonLinear_ =
        SIZE_MAX;  // the first draw whose blending does not scale with the colours under it
};

}  // namespace platform
