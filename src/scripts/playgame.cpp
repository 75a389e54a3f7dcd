// The play scene "scripts.playgame", host of the level play controller.
#include "scripts/playgame.h"

#include "global.h"
#include "libraries/libAudio.h"
#include "libraries/libFunction.h"
#include "platform/device.h"
#include "scripts/backdrop.h"
#include "scripts/class/Function.h"
#include "scripts/class/game.h"

namespace scripts {

namespace {

using platform::Runtime;

// Ties the engine's scene events and the back key to the level controller held in groupGame. That
// controller is made in create, runs once the scene has shown, stops as hiding starts and is torn
// down in destroy. The shared flags isShowScene, isPause, isShowPopup and isShowOverlay decide
// what a back press or a suspend may do.
void click() {
    Function::playSound(game::global().audio["click"], {.channel = 2, .loops = 0, .onComplete = {}}, true);
}

}  // namespace

void PlaygameScene::create(platform::SceneEvent&) {
    // Stays false until the scene has shown, which keeps back presses and pauseGame away from a
    // level that is not running yet.
    game::global().isShowScene = false;
    groupGame = game::create(view().get());
}

void PlaygameScene::show(platform::SceneEvent& e) {
    game::Global& g = game::global();
    if (e.phase == "will") {
        clearScreenFlags();
        g.isPause = false;
        return;
    }
    g.isShowScene = true;
    if (groupGame) groupGame->run();
}

void PlaygameScene::hide(platform::SceneEvent& e) {
    game::Global& g = game::global();
    Runtime& rt = Runtime::current();
    if (e.phase == "will") {
        // The level stops before the shared timers and the "tran1" animations are cancelled.
        if (groupGame) groupGame->stop();
        g.timer = libFunction::removeArrayTimer(g.timer);
        rt.animations().cancel("tran1");
        // Channel 1 is Function::kMusicChannel; the menu music takes it over in the next phase.
        libAudio::stopAudio(1);
        return;
    }
    Function::playMusic(g.audio["menu"]);
    backdrop::setEmitter("data/efbg" + std::to_string(rt.device().random().integer(1, 15)) + ".json");
    rt.scenes().discard(namefile());
}

void PlaygameScene::destroy(platform::SceneEvent&) {
    if (groupGame) groupGame->destroy();
}

// As a back press would: the pause dialog shows, and the level stays paused until the player resumes.
std::optional<bool> PlaygameScene::pauseGame() {
    const game::Global& g = game::global();
    if (groupGame && g.isShowScene && !g.isPause && !g.isShowPopup && !g.isShowOverlay) groupGame->pause();
    return true;
}

void PlaygameScene::hideOverlay() {
    if (groupGame) groupGame->hideOverlay();
}

bool PlaygameScene::backPressed() {
    game::Global& g = game::global();
    // The overlay is tested first because it lies above the level. With no overlay, both flags
    // clear means pause and both set means resume; if just one is set, the press is eaten without
    // a click.
    if (g.isShowOverlay) {
        click();
        g.isShowOverlay = false;
        Runtime::current().scenes().hideOverlay();
    } else if (!g.isShowPopup && !g.isPause) {
        click();
        if (groupGame) groupGame->pause();
    } else if (g.isShowPopup && g.isPause) {
        click();
        if (groupGame) groupGame->resume();
    }
    return true;
}

void registerPlaygame(Runtime& rt) {
    // The factory builds a new scene object, so a visit after the discard in hide starts with
    // fresh members.
    rt.scenes().registerScene("scripts.playgame", [] { return std::make_unique<PlaygameScene>(); });
}

}  // namespace scripts
