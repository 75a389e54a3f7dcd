// The application.
#include "app/application.h"

#include <cassert>
#include <cstdio>

#include "common/key_controller.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "ui/backdrop.h"
#include "ui/onscreen_keyboard.h"

namespace game {

Application* applicationOrNull() {
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    return rt ? rt->find<Application>() : nullptr;
}

Application& application() {
    Application* app = applicationOrNull();
    assert(app && "no application");
    return *app;
}

Application::Application() : keyControllerState(std::make_unique<key_controller::State>()) {
    platform::Runtime& rt = platform::Runtime::current();
    if (rt.find<Application>()) std::fprintf(stderr, "a second application replaces the first\n");
    rt.enter(*this);
    platform::Device& device = rt.device();
    platformName = device.platformName();
    deviceName = device.model();
    resolution = std::to_string(device.pixelWidth()) + "x" + std::to_string(device.pixelHeight());
    screenWidth = rt.screenWidth();
    screenHeight = rt.screenHeight();
    settings = loadBuildSettings();
    service = std::make_shared<service_client::ServiceClient>(
        rt.http(), service_client::identityFor(settings, platformName));
    fonts = bitmap_text::loadGameFonts();
    soundTable = sounds::soundTableFor(platformName);
}

Application::~Application() {
    if (platform::Runtime* rt = platform::Runtime::currentOrNull()) rt->leave(*this);
}

}  // namespace game
