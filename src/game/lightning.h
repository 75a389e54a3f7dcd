// Lightning bolts: jagged lines redrawn a few times, then gone.
#pragma once

#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/timers.h"

namespace lightning {

struct Options {
    float outlineWidth = 5;
    int bolts = 1;        // bolts per drawing
    int drawings = 1;     // how many times the bolts are drawn anew
    double period = 100;  // ms between drawings
    platform::Color color{1, 1, 1, 1};
    std::shared_ptr<platform::Clock> clock;  // keeps the bolt's time; the runtime's own when none
};

class Bolt : public platform::Group {
  public:
    // Cancels the timer and removes the lines.
    void stop();

  private:
    friend std::shared_ptr<Bolt> drawLightning(platform::Group*, float, float, float, float, Options,
                                               std::function<void()>);
    void draw();
    void clearLines();
    void segment(float ax, float ay, float bx, float by, float d);
    float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    Options options_;
    platform::TimerHandle timer_;
};

// Draws from (x1, y1) to (x2, y2) in the parent's frame; the jag grows with the end point's distance from
// the parent's origin. onDone comes on the last of `drawings` firings, `period` ms apart. Equal ends draw
// nothing but keep the same timing.
std::shared_ptr<Bolt> drawLightning(platform::Group* parent, float x1, float y1, float x2, float y2,
                                    Options options = {}, std::function<void()> onDone = {});

}  // namespace lightning
