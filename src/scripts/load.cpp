// The start-up scene.
#include "scripts/load.h"

#include <string_view>

#include "global.h"
#include "libraries/keyController.h"
#include "libraries/libAds.h"
#include "libraries/libFunction.h"
#include "libraries/libKeyboard.h"
#include "platform/device.h"
#include "platform/render.h"
#include "scripts/app.h"
#include "scripts/backdrop.h"
#include "scripts/class/Function.h"
#include "scripts/menu.h"
#include "scripts/require.h"
#include "scripts/setupkey.h"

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
    // What the first screen shows decodes and becomes textures while the last of the splash shows.
    if (platform::Renderer* r = Runtime::current().backend().renderer())
        r->preload(std::string_view(firstScreen()) == MenuScene::kName ? MenuScene::pictureFiles()
                                                                       : SetupkeyScene::pictureFiles());
    libAds::downloadAds(false);
    backdrop::build();
    after(100, [](platform::TimerEvent&) { openFirstScreen(); });
}

const char* LoadScene::firstScreen() {
    return keyController::getStageSetup() || !game::global().setting.isGamepad ? MenuScene::kName
                                                                               : SetupkeyScene::kName;
}

void LoadScene::openFirstScreen() {
    game::Global& g = game::global();
    const char* first = firstScreen();
    // Without a gamepad, the keys the menu works with are the default ones.
    if (!keyController::getStageSetup() && std::string_view(first) == MenuScene::kName)
        keyController::setKeyDefault(g.key_controller);
    Runtime::current().scenes().open(first);
}

}  // namespace scripts
