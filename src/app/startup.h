// The entry module as the game and its tools start it: platform settings, the splash image, the routing of
// application events, and the timer that opens the start-up scene. (The back key is the key controller's.)
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace game {
class Application;
}

namespace startup {

// Registers the scenes and runs the entry steps; the start-up scene opens 800 ms later.
void startApplication(platform::Runtime& rt);

// The pictures the first frame shows (the splash), for decoding while the window is being made.
std::vector<std::string> picturesBeforeTheWindow(const std::filesystem::path& resourceDir);

// The entry steps' listeners: the application events (exit, suspend, resume, focus loss:
// a level pauses as on a back press, the music follows suspend and resume) and the window's size changes.
void listenToThePlatform(platform::Runtime& rt);

// Makes the application (the start-up scene's first step), once: it lives as long as the runtime.
game::Application& makeApplication();

// Works out the art's correction factors (widthCorrection, heightCorrection, shapeCorrection) for the window's present shape:
// at start-up and after every size change, so that screens built later keep the art in proportion.
void updateCorrectionFactors();

// Scales art by `scale` times the correction factors and keeps it in proportion when the window changes
// shape later, on the screen that is open as on screens built afterwards.
void fitToScreen(platform::DisplayObject& art, float scale = 1);

// Removes the splash image (the start-up scene does it as the first screen starts to show).
void removeSplash();

}  // namespace startup
