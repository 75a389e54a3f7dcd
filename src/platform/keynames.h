// The names the game knows keys and controller buttons by.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

std::string keyName(SDL_Keycode key);
std::string controllerButtonName(SDL_GameControllerButton button);
// Whether a key's native code is one of a computer keyboard's Return keys: they share the name "center"
// with a remote's select key, and only they finish a typed text.
bool isReturnKey(int nativeKeyCode);

}  // namespace platform
