// The controls hint: which keys play a level, on a dark band in the game's own font. The first level shows
// it until the player's first move, and the pause dialog always does.
#pragma once

#include <memory>
#include <string>

#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "platform/display.h"

namespace controls_hint {

// How a key is named to the player: "center" is ENTER, "back" ESC, "buttonA" (A), a letter in capitals.
std::string keyLabel(const std::string& keyName);
// The hint's two lines, from the keys the mapping in force gives the actions and the desktop's own (Up
// turns, Space drops, Escape pauses).
std::string text();
// The key the mapping gives an action, as keyLabel names it ("" when none holds it).
std::string actionKeyLabel(key_controller::Action action);

class Hint : public platform::Group {
  public:
    std::shared_ptr<platform::Rect> band;
    std::shared_ptr<bitmap_text::Text> label;
};
// A hint centred on its position, in content units, inside the parent.
std::shared_ptr<Hint> make(platform::Group* parent);

}  // namespace controls_hint
