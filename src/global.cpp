// The shared state of the game and the application object.
#include "global.h"

#include <cassert>
#include <cstdio>

#include "libraries/keyController.h"
#include "libraries/libAds.h"
#include "platform/device.h"
#include "platform/runtime.h"

namespace game {

// Points at the newest Application. The constructor sets it, and application() and global() reach
// the shared state through it.
Application* Application::current_ = nullptr;

Application* Application::currentOrNull() {
    return current_;
}

// Needs a live Application; code that may run without one asks currentOrNull() instead.
Application& application() {
    assert(Application::currentOrNull() && "no application");
    return *Application::currentOrNull();
}

Global& global() {
    return application().global;
}

Application::Application() : keyControllerState(std::make_unique<keyController::State>()) {
    if (current_) std::fprintf(stderr, "a second application replaces the first\n");
    current_ = this;
    platform::Runtime& rt = platform::Runtime::current();
    platform::Device& device = rt.device();
    _Platform_Name = device.platformName();
    _Device_Name = device.model();
    _Resolution = std::to_string(device.pixelWidth()) + "x" + std::to_string(device.pixelHeight());
    _W = rt.screenWidth();
    _H = rt.screenHeight();
    Global& g = global;
    settings = loadBuildSettings();
    g.ext_audio = _Platform_Name == "WinPhone" ? ".ogg" : ".mp3";
    libAds::Appid = _APP_ADS_ID;
    libAds::serviceUrl = settings.serviceBaseUrl;
    g.bmf.arial = libBmf::loadFont("bitfont/arial");
    g.bmf.amameleta = libBmf::loadFont("bitfont/amameleta");
    g.bmf.anyong = libBmf::loadFont("bitfont/anyong");
    g.bmf.pleasantly = libBmf::loadFont("bitfont/pleasantly");
    // The starting volumes are the maxima, 0.7 for music and 1 for sound.
    g.setting.volumeMusic = g.music_volume_max;
    g.setting.volumeSound = g.sound_volume_max;
    g.list_audio = {"click",       "eat",         "change",       "collide", "electro_explode", "laser_lp",
                    "laser_start", "boost_boost", "unlock_build", "move",    "crack",           "gameover",
                    "star1",       "star2",       "star3",        "count",   "count_complete",  "click2",
                    "select",      "menu",        "ingame1"};
    // Each pair is an action and its key name, with the key code left absent. Order matters when
    // setupKey gets this list as defaults: a saved record at index 4 without a name becomes
    // "select".
    g.key_controller = {{"left", "left"}, {"right", "right"},   {"up", "up"},
                        {"down", "down"}, {"select", "center"}, {"back", "buttonX"}};
}

Application::~Application() {
    // If B was built after A, destroying A must leave B registered, so the pointer is cleared only
    // by its own object.
    if (current_ == this) current_ = nullptr;
}

bool Global::isShowPopup() const {
    return keyController::hasLayer(keyController::Layer::Popup);
}

bool Global::isShowOverlay() const {
    return keyController::hasLayer(keyController::Layer::Overlay);
}

bool Global::isShowScene() const {
    return keyController::hasLayer(keyController::Layer::Screen);
}

// Depends on an owner's pausesPlay(), not on its layer, so a popup that does not override it
// leaves play running.
bool Global::isPause() const {
    return keyController::isPlayPaused();
}

}  // namespace game
