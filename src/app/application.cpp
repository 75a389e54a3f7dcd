// The shared state of the game and the application object.
#include "app/application.h"

#include <cassert>
#include <cstdio>

#include "common/key_controller.h"
#include "platform/device.h"
#include "platform/runtime.h"

namespace game {

// Null until an Application is constructed. It does not own the object; the constructor sets it
// and the destructor clears it.
Application* Application::current_ = nullptr;

Application* Application::currentOrNull() {
    return current_;
}

// Needs a live Application. The assert reports a missing one only in builds without NDEBUG; code
// that may run without one should ask currentOrNull().
Application& application() {
    assert(Application::currentOrNull() && "no application");
    return *Application::currentOrNull();
}

Global& global() {
    return application().global;
}

Application::Application() : keyControllerState(std::make_unique<key_controller::State>()) {
    if (current_) std::fprintf(stderr, "a second application replaces the first\n");
    // Set before the rest of the constructor, so code called from below already reaches this
    // object, though with fields not yet filled.
    current_ = this;
    platform::Runtime& rt = platform::Runtime::current();
    platform::Device& device = rt.device();
    platformName = device.platformName();
    deviceName = device.model();
    // Physical pixels, for example "1080x1920"; the screen width and height below come from the
    // runtime instead.
    resolution = std::to_string(device.pixelWidth()) + "x" + std::to_string(device.pixelHeight());
    screenWidth = rt.screenWidth();
    screenHeight = rt.screenHeight();
    Global& g = global;
    settings = loadBuildSettings();
    g.ext_audio = platformName == "WinPhone" ? ".ogg" : ".mp3";
    // Must follow `platformName` and `settings`, since the identity is built from both.
    service = std::make_shared<service_client::ServiceClient>(
        rt.http(), service_client::identityFor(settings, platformName));
    g.bmf.arial = bitmap_text::loadFont("bitfont/arial");
    g.bmf.amameleta = bitmap_text::loadFont("bitfont/amameleta");
    g.bmf.anyong = bitmap_text::loadFont("bitfont/anyong");
    g.bmf.pleasantly = bitmap_text::loadFont("bitfont/pleasantly");
    g.setting.volumeMusic = g.music_volume_max;
    g.setting.volumeSound = g.sound_volume_max;
    g.list_audio = {"click",       "eat",         "change",       "collide", "electro_explode", "laser_lp",
                    "laser_start", "boost_boost", "unlock_build", "move",    "crack",           "gameover",
                    "star1",       "star2",       "star3",        "count",   "count_complete",  "click2",
                    "select",      "menu",        "ingame1"};
    g.key_controller = {{"left", "left"}, {"right", "right"},   {"up", "up"},
                        {"down", "down"}, {"select", "center"}, {"back", "buttonX"}};
}

Application::~Application() {
    // A replaced application must not clear the pointer of its successor. The earlier one is not
    // restored when the successor goes.
    if (current_ == this) current_ = nullptr;
}

// This and the queries below keep no flag of their own; they ask the key controller each time, so
// its layers decide the answer.
bool Global::isShowPopup() const {
    return key_controller::hasLayer(key_controller::Layer::Popup);
}

bool Global::isShowOverlay() const {
    return key_controller::hasLayer(key_controller::Layer::Overlay);
}

bool Global::isShowScene() const {
    return key_controller::hasLayer(key_controller::Layer::Screen);
}

bool Global::isPause() const {
    return key_controller::isPlayPaused();
}

}  // namespace game
