// Small touch buttons: a two-picture toggle, a bitmap-font label on a picture or a shape, and the pressed
// look every button of the game shares.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/button.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/files.h"
#include "ui/bitmap_text.h"

namespace focus {
class KeyFocus;
}  // namespace focus

namespace buttons {

// Gets every phase of a touch that began on the button; event.target is the button. A release outside
// the button arrives as "cancelled".
using TouchCallback = std::function<void(platform::TouchEvent&)>;

struct ButtonOptions {
    float width = 0, height = 0;  // the button, or its background
    std::string image1, image2;   // the toggle's two pictures, each shown at width x height
    std::string background;       // a picture stretched to width x height behind the text
    std::string shape;            // without a background: "rect" or (newButton only) "circle"
    float radius = 50;
    std::optional<platform::Color> fillColor;  // of the shape
    std::string text;
    bitmap_text::FontHandle font;
    float fontSize = 50, base = 2, space = 10;
    std::string align = "center";
    float textOffsetX = 0, textOffsetY = 0;    // from the button's centre
    std::optional<platform::Color> textColor;  // none: the glyphs' own colours
    platform::BaseDir baseDir = platform::BaseDir::Resource;
    TouchCallback onEvent;  // none: the button leaves touches to whatever holds or lies behind it
};

// The touch behaviour both buttons share: the touch that begins on the button is captured, a release
// outside it becomes "cancelled", and every touch is consumed.
class TouchButton {
  public:
    virtual ~TouchButton() = default;
    bool isEnabled() const { return isEnabled_; }
    bool isFocus() const { return isFocus_; }
    // true or false sets the flag; nullopt stands for any other value and leaves the button as it was,
    // so a flag read from somewhere that may lack it can be passed on unchecked.
    void setEnabled(std::optional<bool> flag) {
        if (flag) isEnabled_ = *flag;
    }

  protected:
    // Attaches the touch handling to the object when there is a callback.
    void attachTouch(platform::DisplayObject& self, TouchCallback onEvent);

  private:
    bool onTouch(platform::DisplayObject& self, platform::TouchEvent& e);
    bool isEnabled_ = true;
    bool isFocus_ = false;
    TouchCallback onEvent_;
};

// A width x height picture showing image1 or image2.
class TwoPictureButton : public platform::Image, public TouchButton {
  public:
    explicit TwoPictureButton(const ButtonOptions& options);
    // 1 shows image1, 2 shows image2; any other index is ignored.
    void showPicture(int index);

  private:
    std::string path1_, path2_;
};

// A group anchored by its contents: the background picture or shape, then the bitmap text.
class Button : public platform::Group, public TouchButton {
  public:
    explicit Button(const ButtonOptions& options);
    // The background picture or shape, or nullptr.
    const std::shared_ptr<platform::DisplayObject>& background() const { return background_; }
    const std::shared_ptr<bitmap_text::Text>& label() const { return label_; }

  private:
    std::shared_ptr<platform::DisplayObject> background_;
    std::shared_ptr<bitmap_text::Text> label_;
};

// How far a pressed button shrinks from its resting scale, and how far the buttons that move when
// pressed go down and right.
inline constexpr float kPressShrink = 0.05f;
inline constexpr float kPressShift = 5;

// A button's resting place and scale; pressed, it is kPressShrink smaller and moved by shift in x and y.
struct PressLook {
    float restX = 0, restY = 0;
    float restXScale = 1, restYScale = 1;
    float shift = 0;

    // A look that rests the object where it stands now, at scale 1 and without a shift.
    static PressLook at(const platform::DisplayObject& object) { return {object.x, object.y}; }
    void show(platform::DisplayObject& object, bool pressed) const;
};

// What a phase of a press leaves to the button's owner.
enum class PressStep {
    None,      // only the look changed
    Began,     // pressed just now; a real touch hides the pointer cursor
    Released,  // let go on the button: click and act
};

// "began" shows the pressed look, "moved" shows it only while inside, "ended" and any other phase show
// the resting look; "ended" alone asks for the action.
PressStep press(platform::DisplayObject& button, const PressLook& look, std::string_view phase, bool inside);

std::shared_ptr<TwoPictureButton> newTwoPictureButton(const ButtonOptions& options);
std::shared_ptr<Button> newButton(const ButtonOptions& options);

// What an image button is made of: its picture, its size and place, and the name its owner knows it by.
struct ImageButtonOptions {
    std::string picture;  // relative to baseDir, such as "images/button/btn_play.png"
    platform::BaseDir baseDir = platform::BaseDir::Resource;
    float width = 0, height = 0;
    float x = 0, y = 0;
    std::string name;
    // A button of a screen or dialog that is still opening waits for its owner to enable it.
    bool enabled = true;
};

// Gets every phase of a touch that began on the button, and whether the touch is over the button now.
using ImageButtonTouch = std::function<void(platform::ImageButton&, platform::TouchEvent&, bool inside)>;

// An image button placed in parent. With a key focus, the button is also the next one of its key order.
std::shared_ptr<platform::ImageButton> newImageButton(platform::Group& parent,
                                                      const ImageButtonOptions& options,
                                                      ImageButtonTouch onTouch,
                                                      focus::KeyFocus* keyFocus = nullptr);

// A width x height area that is never drawn but still takes touches, centred where it is placed.
std::shared_ptr<platform::Rect> newTouchSurface(platform::Group* parent, float width, float height);

}  // namespace buttons
