// The play scene "play", host of the level play controller. It plays the level given in its
// parameters (game::PlayRequest), or watches the recording they carry, or the run of plays, one after
// another, with the replay viewer over it.
#pragma once

#include <any>
#include <memory>
#include <vector>

#include "common/scene_names.h"
#include "game/play_request.h"
#include "game/replay.h"
#include "platform/runtime.h"
#include "screens/screen.h"

namespace game {
class PlayController;
}
namespace replay_viewer {
class Viewer;
}

namespace screens {

class PlayScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kPlay;

    void hideOverlay() override;
    bool backPressed() override;
    std::optional<bool> pauseGame() override;

    std::shared_ptr<game::PlayController> groupGame;
    // The play that just ended watched again from its result dialog: a controller of its own over the
    // ended one, which keeps its result and choices for when the watching is over. None otherwise.
    std::shared_ptr<game::PlayController> watchGame;
    // Over the play while a recording is watched; none otherwise.
    std::shared_ptr<replay_viewer::Viewer> viewer;
    // The run being watched, and what its plays did so far; none when the scene watches no run.
    std::shared_ptr<const game::WatchedRun> run;
    std::vector<replay::Outcome> runReplayed;

    // The pause between two plays of a run, after the first one's end.
    static constexpr double kBetweenPlaysMs = 600;

  private:
    // Watches the play that just ended, from its result dialog.
    void watchEndedPlay();
    // The viewer over the controller that watches: from the result dialog its way out brings the dialog
    // back, from the level select it goes back there, on the watched level.
    void openViewer(game::PlayController& watching);
    void leaveViewer();
    // One play of the run ended: the next one starts, or after the last the end panel shows the run.
    void runPlayEnded(game::PlayController& watching, const replay::Outcome& replayed);
    // Back to where the run was chosen, or to the level select (opened with these) when it watches no run.
    void leaveWatching(std::any levelSelectParams);
    void closeViewer();
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onHidden() override;
    void onDestroy() override;
};

}  // namespace screens
