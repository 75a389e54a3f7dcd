// Stand-in for the on-screen keyboard until it is built.
#include "libraries/libKeyboard.h"

namespace KeyboardFactory {

void create(const Options&) {}

}  // namespace KeyboardFactory
