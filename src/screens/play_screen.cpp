// The play scene "play", host of the level play controller.
#include "screens/play_screen.h"

#include "common/sound_channels.h"
#include "platform/device.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/play_controller.h"
#include "ui/dialogs.h"
#include "ui/replay_viewer.h"

namespace screens {

using platform::Runtime;

void PlayScene::onCreate(platform::SceneEvent& e) {
    const game::PlayRequest request = game::PlayRequest::fromParams(e.params);
    if (request.watch) run = request.run;
    groupGame = game::newPlayController(app(), view().get(), request);
}

void PlayScene::onShown(platform::SceneEvent&) {
    if (!groupGame) return;
    if (!groupGame->isWatching()) {
        if (groupGame->resultDialog) groupGame->resultDialog->onWatch = guarded([this] { watchEndedPlay(); });
        groupGame->run();
        return;
    }
    // A recording the play cannot watch (another rules version, a level that is gone) leads back.
    if (!groupGame->watch(groupGame->watched())) {
        leaveWatching({});
        return;
    }
    openViewer(*groupGame);
}

void PlayScene::watchEndedPlay() {
    if (!groupGame || watchGame) return;
    auto recorded = std::make_shared<const replay::Recording>(groupGame->recording());
    game::PlayRequest request{recorded->world, recorded->level, recorded};
    watchGame = game::newPlayController(app(), view().get(), request);
    if (!watchGame->watch(recorded)) {
        // Nothing to watch after all: the result stays as it was.
        watchGame->destroy();
        display_helpers::removeObject(watchGame);
        watchGame = nullptr;
        if (groupGame->resultDialog) groupGame->resultDialog->show();
        return;
    }
    groupGame->isVisible = false;
    openViewer(*watchGame);
}

void PlayScene::openViewer(game::PlayController& watching) {
    closeViewer();
    auto recorded = watching.watched();
    std::weak_ptr<game::PlayController> weakWatching =
        std::static_pointer_cast<game::PlayController>(watching.shared_from_this());
    viewer = replay_viewer::open(app(), watching.playArea.get(), view().get(),
                                 {.setFrozen =
                                      [weakWatching](bool frozen) {
                                          if (auto w = weakWatching.lock()) w->setFrozen(frozen);
                                      },
                                  .leave = guarded([this] { leaveViewer(); })});
    watching.onWatchEnded = guarded([this, weakWatching, recorded](const replay::Recording& replayed) {
        const replay::Outcome outcome = replayed.outcome.value_or(replay::Outcome{});
        if (auto w = weakWatching.lock(); w && run)
            runPlayEnded(*w, outcome);
        else if (viewer && recorded)
            viewer->showEnd(*recorded, outcome);
    });
}

void PlayScene::runPlayEnded(game::PlayController& watching, const replay::Outcome& replayed) {
    runReplayed.push_back(replayed);
    if (runReplayed.size() >= run->plays.size()) {
        if (viewer) viewer->showRunEnd(run->listedScore, run->plays, runReplayed);
        return;
    }
    std::weak_ptr<game::PlayController> weakWatching =
        std::static_pointer_cast<game::PlayController>(watching.shared_from_this());
    // The ending play's timer is still running: the next play starts on a timer of the scene's own.
    after(kBetweenPlaysMs, [this, weakWatching](platform::TimerEvent&) {
        auto w = weakWatching.lock();
        if (!w || !viewer || viewer->isClosed()) return;
        int64_t before = 0;
        for (const replay::Outcome& o : runReplayed) before += o.score;
        // A play the game cannot watch ends the run where it stands.
        if (!w->watch(run->plays[runReplayed.size()], before)) {
            viewer->showRunEnd(run->listedScore, run->plays, runReplayed);
            return;
        }
        w->setFrozen(viewer->isFrozen());
    });
}

void PlayScene::leaveWatching(std::any levelSelectParams) {
    platform::SceneOptions back;
    back.params = run ? run->returnParams : std::move(levelSelectParams);
    Runtime::current().scenes().open(run ? run->returnScene : std::string(scene_names::kLevelSelect), back);
}

void PlayScene::closeViewer() {
    if (!viewer) return;
    viewer->close();
    display_helpers::removeObject(viewer);
    viewer = nullptr;
}

void PlayScene::leaveViewer() {
    closeViewer();
    if (!watchGame) {
        // Watched from the level select (back there, on the watched level) or from a list.
        if (groupGame)
            leaveWatching(game::PlayRequest{groupGame->recording().world, groupGame->recording().level});
        return;
    }
    // Watched from the result dialog: the ended play comes back with its result and choices, in the quiet
    // it ended in.
    watchGame->stop();
    sound_channels::stopAudio(sound_channels::channel::music);
    watchGame->destroy();
    display_helpers::removeObject(watchGame);
    watchGame = nullptr;
    if (!groupGame) return;
    groupGame->isVisible = true;
    if (groupGame->resultDialog) groupGame->resultDialog->show();
}

void PlayScene::onHiding() {
    closeViewer();
    if (watchGame) watchGame->stop();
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
    if (watchGame) watchGame->destroy();
    if (groupGame) groupGame->destroy();
}

// As a back press would: the pause dialog shows, and the level stays paused until the player resumes.
std::optional<bool> PlayScene::pauseGame() {
    // A replay being watched stands still and comes back at 1x.
    if (viewer) {
        viewer->suspend();
        return true;
    }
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
        leaveViewer();
        return true;
    }
    // Once the level has ended nothing pauses any more; the result dialog is on its way.
    if (groupGame->outcome()) return true;
    sounds::playSound("click", sound_channels::channel::click, true);
    groupGame->pause();
    return true;
}

}  // namespace screens
