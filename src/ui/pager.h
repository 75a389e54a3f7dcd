// A sideways pager of the level select and the leaderboard: a clipping box, its touch surface, the strip of
// pages that slides under it and the row of dots that marks the current page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace pager {

class Pager {
  public:
    struct Options {
        float width = 0, height = 0;  // the box, in the units of the group it stands in
        int pages = 0;
        float navY = 0;  // the dots' row, from the box's centre
        float dotWidth = 0, dotHeight = 0, dotGap = 0;
        std::string tag;  // the slides' animation tag: the screen's, so that leaving it stops them
        // The surface the swipe listens on; none: an invisible one over the box.
        std::shared_ptr<platform::Rect> surface;
        // Where the dots stand, at (0, navY); none: the box, from its centre.
        platform::Group* navParent = nullptr;
    };
    // Builds the box in `parent`; the pages go into strip (page p at x = width * (p - 1)).
    Pager(platform::Group& parent, const Options& options);

    std::shared_ptr<platform::Container> container;
    std::shared_ptr<platform::Rect> touchSurface;
    std::shared_ptr<platform::Group> strip;
    std::shared_ptr<platform::Group> navigation;

    int pos = 1;               // the current page, 1 to pageCount
    int pageCount = 0;         // the page count
    bool isStartMove = false;  // the strip is sliding
    // Called whenever pos changes by a turn, whoever turned it (a swipe, a button, a key).
    std::function<void()> onTurn;
    // Called when a turn's slide has landed on another page than the one it left, with the page it left.
    std::function<void(int left)> onLanded;

    // Shows `page` at once, without sliding.
    void placeAt(int page);
    // One page forward (+1) or back (-1), kept within the pages; onDone runs when the strip has landed.
    void turn(int direction, std::function<void()> onDone = {});
    // Where the strip rests for the current page.
    float restingX() const { return -width_ * float(pos - 1); }

    // The swipe: listens on the touch surface while attached.
    void attach();
    void detach();
    // Takes over a touch that began elsewhere (a tile), from the finger's current place.
    void takeOver(const platform::TouchEvent& e);

  private:
    bool onTouch(platform::TouchEvent& e);
    void markDot();
    void slideTo(float x, std::function<void()> onDone);
    float localX(float contentX) const;

    float width_;
    std::string tag_;
    std::vector<std::shared_ptr<platform::Image>> dots_;
    std::shared_ptr<platform::Image> navCurrent_;
    float lastX_ = 0;  // the finger's last place, in the box's units
};

}  // namespace pager
