// The start-up scene.
#include "scripts/load.h"

#include "global.h"
#include "libraries/keyController.h"
#include "libraries/libAds.h"
#include "libraries/libFunction.h"
#include "libraries/libKeyboard.h"
#include "platform/device.h"
#include "scripts/app.h"
#include "scripts/backdrop.h"
#include "scripts/class/Function.h"
#include "scripts/require.h"

namespace scripts {

using platform::Runtime;

void LoadScene::onShown(platform::SceneEvent&) {
    // The steps wait half a second so the splash is on screen before the work starts.
    after(500, [this](platform::TimerEvent&) { loadEverything(); });
}

void LoadScene::onHiding() {
    app::removeSplash();
    int n = Runtime::current().device().random().integer(1, 15);
    backdrop::setEmitter("data/efbg" + std::to_string(n) + ".json");
    backdrop::startCloudDrift();
    backdrop::setOpacity(1);
}

void LoadScene::onHidden() {
    Function::playMusic(Function::sound("menu"));
}

void LoadScene::loadEverything() {
    app::loadSharedState();
    app::updateCorrectionFactors();
    loadGameModules();
    Function::loadGameSounds();
    Function::load_data_state();
    game::Global& g = game::global();
    KeyboardFactory::Options keyboard;
    keyboard.bmfFont = g.bmf.arial;
    keyboard.bmfSize = 100;
    keyboard.keyControllerOk = "select";
    game::application().Key_board = KeyboardFactory::Keyboard::create(std::move(keyboard));
    keyController::setupKey(g.key_controller);
    libAds::downloadAds(false);
    backdrop::build();
    after(100, [](platform::TimerEvent&) { openFirstScreen(); });
}

void LoadScene::openFirstScreen() {
    game::Global& g = game::global();
    auto& scenes = Runtime::current().scenes();
    if (keyController::getStageSetup()) {
        scenes.open("scripts.menu");
    } else if (!g.setting.isGamepad) {
        keyController::setKeyDefault(g.key_controller);
        scenes.open("scripts.menu");
    } else {
        scenes.open("scripts.setupkey");
    }
}

}  // namespace scripts
