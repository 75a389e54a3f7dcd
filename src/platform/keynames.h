// The names the game knows keys and controller buttons by.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

std::string keyName(SDL_Keycode key);
std::string controllerButtonName(SDL_GameControllerButton button);

}  // namespace platform
