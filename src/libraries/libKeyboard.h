// The game's own on-screen keyboard. Until it is built, making it stands in its place and does nothing.
#pragma once

#include <string>

#include "libraries/libBmf.h"

namespace KeyboardFactory {

struct Options {
    libBmf::FontHandle font;
    float fontSize = 100;
    std::string okKey = "select";  // the key controller's action that presses OK
};

// Makes the one keyboard `Key_board` of the run.
void create(const Options& options);

}  // namespace KeyboardFactory
