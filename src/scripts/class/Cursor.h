// The shared pointer cursor that key-driven screens move between buttons. For now it only knows whether
// it is shown; its picture, press rings and auto-hide come with the shared backdrop.
#pragma once

namespace game {

class Cursor {
public:
    void show() { shown_ = true; }
    void hide() { shown_ = false; }
    bool isShown() const { return shown_; }

private:
    bool shown_ = false;
};

}  // namespace game
