// The start-up scene.
#include "screens/loading.h"

#include <string_view>

#include "app/application.h"
#include "common/key_controller.h"
#include "ui/house_ads.h"
#include "common/display_helpers.h"
#include "ui/onscreen_keyboard.h"
#include "platform/device.h"
#include "platform/render.h"
#include "app/startup.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "screens/menu.h"
#include "app/preload.h"
#include "screens/key_setup.h"

namespace screens {

using platform::Runtime;

void LoadingScene::onShown(platform::SceneEvent&) {
    // The steps wait half a second so the splash is on screen before the work starts.
    after(500, [this](platform::TimerEvent&) { loadEverything(); });
}

void LoadingScene::onHiding() {
    startup::removeSplash();
    int n = Runtime::current().device().random().integer(1, 15);
    backdrop::setEmitter("data/efbg" + std::to_string(n) + ".json");
    backdrop::startCloudDrift();
    backdrop::setOpacity(1);
}

void LoadingScene::onHidden() {
    sounds::playMusic(sounds::sound("menu"));
}

void LoadingScene::loadEverything() {
    game::Application& a = startup::makeApplication();
    startup::updateCorrectionFactors();
    preload::loadGameModules();
    sounds::loadGameSounds();
    saved_state::loadSavedState();
    onscreen_keyboard::Options keyboard;
    keyboard.bmfFont = a.fonts.arial;
    keyboard.bmfSize = 100;
    keyboard.keyControllerOk = key_controller::Action::Select;
    a.keyboard = onscreen_keyboard::Keyboard::create(std::move(keyboard));
    key_controller::installKeys(key_controller::defaultMapping());
    // What the first screen shows decodes and becomes textures while the last of the splash shows.
    if (platform::Renderer* r = Runtime::current().backend().renderer())
        r->preload(std::string_view(firstScreen()) == MenuScene::kName
                       ? MenuScene::pictureFiles()
                       : KeySetupScene::pictureFiles(a.fonts));
    house_ads::downloadAds(a.service, false);
    backdrop::build();
    after(100, [this](platform::TimerEvent&) { openFirstScreen(); });
}

const char* LoadingScene::firstScreen() {
    return key_controller::isMappingUsable() || !app().playerSettings.isGamepad ? MenuScene::kName
                                                                                : KeySetupScene::kName;
}

void LoadingScene::openFirstScreen() {
    const char* first = firstScreen();
    // Without a gamepad, the keys the menu works with are the default ones.
    if (!key_controller::isMappingUsable() && std::string_view(first) == MenuScene::kName)
        key_controller::useDefaultKeys(key_controller::defaultMapping());
    Runtime::current().scenes().open(first);
}

}  // namespace screens
