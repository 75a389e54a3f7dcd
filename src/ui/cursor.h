// The pointer cursor: an arrow drawn in front of everything that marks the button chosen with keys, with
// the press rings that key-driven screens share. It stays on its button until a screen hides it (a touch,
// a button that acted, a new screen): a player who looks a while before the next key still sees, and
// keeps, the choice.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "common/sound_channels.h"
#include "platform/animation.h"
#include "platform/display.h"

namespace cursor {

class Cursor {
  public:
    static constexpr int kSoundChannel = sound_channels::channel::effect;
    static constexpr double kFadeInMs = 150;
    static constexpr double kSlideMs = 100;

    struct Ring {
        std::shared_ptr<platform::Image> image;
        float dxScale = 1, dyScale = 1;  // the base scale the ring returns to
    };

    Cursor() = default;
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Creates the arrow and the rings on the stage. Needs the runtime and the scales of the application;
    // a second call does nothing. Until then the cursor only keeps its shown flag.
    void build();
    // Takes the correction factors in force again (the window changed shape); press rings stop.
    void followCorrectionFactors();

    // Brings the cursor to the front and shows the arrow at (x, y) if it was hidden (fading in); an arrow
    // already shown stays where it is. Plays "select" when (x, y) is a new place, "click2" otherwise.
    void show(float x, float y);
    // Shows the arrow where it stands (or only raises the flag before build()).
    void show();
    // show(x, y), then slides the arrow to (x, y).
    void setPosition(float x, float y);
    void hide();
    // Three rings spread from the arrow's tip; onDone runs once the last has faded. Only while the arrow is
    // fully opaque: a press during the fade-in shows nothing.
    void effectPress(std::function<void()> onDone = {});
    // Takes the rings away at once, as when what was pressed gives way to a new board.
    void clearPress();

    bool isShown() const { return shown_; }

    std::shared_ptr<platform::Group> group;
    std::shared_ptr<platform::Image> cursor;
    std::array<Ring, 3> circle;

  private:
    bool shown_ = false;
    platform::AnimationHandle fade_;
};

}  // namespace cursor
