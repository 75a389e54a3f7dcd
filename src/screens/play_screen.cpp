// The play scene "play", host of the level play controller.
#include "screens/play_screen.h"

#include "common/sound_channels.h"
#include "platform/device.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/play_controller.h"

namespace screens {

using platform::Runtime;

void PlayScene::onCreate(platform::SceneEvent& e) {
    groupGame = game::newPlayController(app(), view().get(), game::PlayRequest::fromParams(e.params));
}

void PlayScene::onShown(platform::SceneEvent&) {
    if (!groupGame) return;
    if (!groupGame->isWatching()) {
        groupGame->run();
        return;
    }
    // A recording the play cannot watch (another rules version, a level that is gone) leads back.
    if (!groupGame->watch(groupGame->watched())) Runtime::current().scenes().open(scene_names::kLevelSelect);
}

void PlayScene::onHiding() {
    if (groupGame) groupGame->stop();
    // A replay watched faster ends here: what follows runs at the speed of real time.
    Runtime::current().setSpeed(1);
    sound_channels::stopAudio(sound_channels::channel::music);
}

void PlayScene::onHidden() {
    sounds::playMusic(sounds::sound("menu"));
    Runtime& rt = Runtime::current();
    backdrop::setEmitter("data/efbg" + std::to_string(rt.device().random().integer(1, 15)) + ".json");
}

void PlayScene::onDestroy() {
    if (groupGame) groupGame->destroy();
}

// As a back press would: the pause dialog shows, and the level stays paused until the player resumes.
std::optional<bool> PlayScene::pauseGame() {
    if (groupGame && key_controller::isScreenShown() && !key_controller::isPlayPaused() &&
        !key_controller::isDialogShown() && !key_controller::isOverlayShown())
        groupGame->pause();
    return true;
}

void PlayScene::hideOverlay() {
    if (groupGame) groupGame->hideOverlay();
}

// Only while the play holds the keys: the pause and result dialogs take the key themselves.
bool PlayScene::backPressed() {
    if (!groupGame) return true;
    // A replay is left, not paused, ended or not: no result dialog comes after it.
    if (groupGame->isWatching()) {
        Runtime::current().scenes().open(scene_names::kLevelSelect);
        return true;
    }
    // Once the level has ended nothing pauses any more; the result dialog is on its way.
    if (groupGame->outcome()) return true;
    sounds::playSound("click", sound_channels::channel::click, true);
    groupGame->pause();
    return true;
}

}  // namespace screens
