// The image button: a default and a pressed picture that follow the finger, with one callback per touch
// phase.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/files.h"

namespace platform {

class ImageButton;

// Called for every phase of a touch that began on the button: "began", "moved", then "ended" when the finger
// lifts over the button or "cancelled" when it lifts elsewhere (or the system cancels the touch).
using ButtonListener = std::function<void(TouchEvent&, ImageButton&)>;

struct ImageButtonOptions {
    // Picture names relative to baseDir, such as "images/button/play.png". Absolute names and names that
    // climb out of the directory are refused (the documents directory holds downloaded names), and the
    // button then shows nothing but still takes touches.
    std::string defaultFile;
    std::string overFile;  // the pressed look; empty shows the default picture when pressed too
    BaseDir baseDir = BaseDir::Resource;
    float width = 0, height = 0;
    ButtonListener onEvent;
};

// The button's origin is the centre of its pictures; anchors move it like any picture's.
class ImageButton : public Group {
  public:
    explicit ImageButton(ImageButtonOptions options);

    ButtonListener onEvent;

    // A disabled button shows its default picture and swallows touches without calling onEvent. Disabling it
    // in the middle of a touch drops that touch quietly: no "cancelled" is reported.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Shows the pressed look without a touch, for code that moves a key focus over buttons.
    void setPressed(bool pressed);
    bool showsPressed() const;

  private:
    bool onTouch(TouchEvent& e);
    bool isInside(const TouchEvent& e) const;
    void refreshLook();
    void report(TouchEvent& e);

    std::shared_ptr<Image> defaultImage_, overImage_;  // overImage_ is null without a pressed picture
    bool enabled_ = true;
    bool pressedByCode_ = false;
    bool tracking_ = false;
    bool fingerInside_ = false;
    TouchId touchId_ = 0;
};

}  // namespace platform
