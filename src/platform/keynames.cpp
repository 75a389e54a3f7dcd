// Key names: arrows and the D-pad are directions, Return is "center", Escape and the Android back key "back".
#include "platform/keynames.h"

#include <cctype>

namespace platform {

// Maps SDL keyboard and controller input to the game's name strings, with no state kept between
// calls. Keys and controller buttons are translated separately but share the four direction names,
// so a D-pad and the arrow keys read alike. The Return test compares scancodes while the key
// naming switches on keycodes, so the two kinds of number must not be mixed.
bool isReturnKey(int nativeKeyCode) {
    return nativeKeyCode == SDL_SCANCODE_RETURN || nativeKeyCode == SDL_SCANCODE_KP_ENTER;
}

std::string keyName(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SELECT:
            return "center";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return "back";
        case SDLK_BACKSPACE:
            return "deleteBack";
        case SDLK_SPACE:
            return "space";
        case SDLK_TAB:
            return "tab";
        default:
            break;
    }
    // These keycodes equal their ASCII values, so the code itself is the name: SDLK_a is 97 and
    // gives "a".
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9))
        return std::string(1, static_cast<char>(key));
    // Other keys take SDL's own name in lower case, so "F5" becomes "f5"; a key SDL has no name
    // for gives an empty string.
    std::string name = SDL_GetKeyName(key);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string controllerButtonName(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return "buttonA";
        case SDL_CONTROLLER_BUTTON_B:
            return "buttonB";
        case SDL_CONTROLLER_BUTTON_X:
            return "buttonX";
        case SDL_CONTROLLER_BUTTON_Y:
            return "buttonY";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "leftShoulderButton1";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "rightShoulderButton1";
        case SDL_CONTROLLER_BUTTON_START:
            return "buttonStart";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "buttonSelect";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "right";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "down";
        default:
            // Buttons not listed above, such as the stick clicks, give an empty string.
            return "";
    }
}

}  // namespace platform
