// The draws that stay the same from frame to frame, kept drawn in one texture: the sky, a menu's frame and
// its buttons are blended once, and a frame then copies them and draws again only what moves.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/draw_list.h"

namespace platform {

class StillLayers {
  public:
    enum class Step {
        DrawAsIs,  // the frame is drawn as it came
        Build,     // the stills are drawn into the texture (stillsInto), then the frame as rewritten
        Use,       // the texture holds this frame's stills: the frame as rewritten
    };
    // Looks at a frame's planned-to-be draws on a screen of `screen` device pixels. Draws are still when the
    // frame before drew them alike, and kept once they stay the same for a second frame.
    Step look(const DrawList& frame, SDL_Rect screen);
    // On Build: the stills of the frame looked at, to be drawn into the texture on the frame's clear colour.
    void stillsInto(const DrawList& frame, DrawList& out) const;
    // On Build or Use: `frame` made into the texture's copy, then each region where a moving draw lies under
    // a still one drawn again from the clear colour up, then the other moving draws in their order.
    void rewrite(DrawList& frame, SDL_Texture* texture, float deviceScaleX, float deviceScaleY,
                 SDL_Color clear) const;
    // The texture is gone or holds something else: the stills must be found again.
    void forget();
    // Where the moving draws lie under still ones, after look: disjoint rectangles.
    const std::vector<SDL_Rect>& regions() const { return regions_; }

  private:
    // A draw as it compares with one of another frame, its clip's rectangle in place of the clip's index.
    struct Key {
        Draw draw;
        SDL_Rect clip{0, 0, 0, 0};
    };
    static Key keyOf(const DrawList& list, const Draw& d);
    static bool same(const Key& a, const Key& b);
    // Marks still_ for the draws of `frame` matched in order by `against`; true when all of it was matched.
    bool match(const DrawList& frame, const std::vector<Key>& against, bool searchAhead);
    // Works out regions_ and underStill_ from still_; false when drawing them again would cost too much.
    bool findRegions(const DrawList& frame);

    std::vector<Key> last_;       // the frame before, all its draws
    std::vector<Key> candidate_;  // the draws the frame before had in common with the one before it
    std::vector<Key> recipe_;     // what the texture holds
    std::vector<Key> scratch_;
    std::vector<uint8_t> still_, underStill_;  // per draw of the frame looked at
    std::vector<SDL_Rect> regions_;
    SDL_Rect screen_{0, 0, 0, 0};
};

}  // namespace platform
