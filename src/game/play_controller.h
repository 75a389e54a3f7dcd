// The level play controller: the play screen, the fall of each column, what a landing does, score, combo
// and jewel count, the end of a level and the way to the next one, and the touch and key input of play.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "common/display_helpers.h"
#include "platform/button.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/random.h"
#include "game/level_result.h"
#include "game/play_request.h"
#include "game/replay.h"

namespace board {
class Board;
struct ScoreEvent;
struct Callbacks;
}  // namespace board
namespace jewels {
class FallingColumn;
class Preview;
class PreviewWindow;
}  // namespace jewels
namespace dialogs {
class PauseDialog;
class LevelResultDialog;
}  // namespace dialogs
namespace controls_hint {
class Hint;
}  // namespace controls_hint

namespace game {
class Application;
}  // namespace game
namespace game {

// Seconds per row of the level with catalogue id `id` out of `total` levels: from almost 1 s for the
// first level down to 0.3 s for the last (and for a catalogue of one level).
double secondsPerRowFor(int id, int total);

// Gesture thresholds in the play's units (a cell is 70), and the flick's time limit, which is counted in
// whole play frames (under 18).
inline constexpr float kStepX = 60, kStepY = 40, kTapRadius = 15, kFlickWidth = 60;
inline constexpr double kFlickMs = 300;
// Key auto-repeat: the first repeat after kRepeatDelayMs, then every kRepeatMs (kRepeatDownMs for down).
inline constexpr double kRepeatDelayMs = 300, kRepeatMs = 50, kRepeatDownMs = 30;
inline constexpr int kFrameRate = 60;

// The play controller. Holds the keys from the first column of a play until the play stops.
//
// The play steps itself: on each runtime frame in which it is neither paused nor frozen it makes one play
// step, which applies the inputs due at that play frame, steps the controller's and the board's stepped
// clocks, and runs the fall tick. Live input is recorded and applied at the next step by the same code
// that applies a recorded input, and every draw of chance comes from the play's own random stream, seeded
// as the play starts: so a recording watched again makes the very same play.
class PlayController : public platform::Group, public key_controller::Owner {
  public:
    // A landing prepared by a tool or a test: the combo counter, the level's target and jewels cleared, and
    // a column of three jewels (top first), or the clearing bonus column when `values` is empty, standing
    // in rows 1 to 3 of board column `col`. bonusColumn() is on with the clearing column.
    struct LandingSetup {
        int combo = 0;
        int target = 0;
        int cleared = 0;
        std::optional<std::array<int, 3>> values;
        int col = 5;
    };

    PlayController(Application& app, PlayRequest request);
    ~PlayController() override;

    // ---- the public fields of the play screen ----
    double secondsPerRow = 1;   // of the current level
    int fallFrames = 0;         // frames counted towards the column's next step down
    bool acceptsMoves = false;  // the falling column takes the player's moves (not after a hard drop)
    bool hardDropping = false;  // the column falls two rows a frame until it touches down
    bool tapTurns = true;       // a tap turns the column: no drag or held key has moved it since the press
    std::shared_ptr<jewels::FallingColumn> fallingColumn;  // none between levels
    std::shared_ptr<::board::Board> board;
    std::shared_ptr<jewels::PreviewWindow> previewWindow;  // the next column and the one after it
    // Holds the board, the panels, the preview, the bar and the pause button in screen units, kept in
    // proportion as a whole; the touch surface and the dialogs lie outside it.
    std::shared_ptr<platform::Group> playArea;
    std::shared_ptr<platform::Group> scorePanel, jewelPanel, levelPanel;
    std::shared_ptr<bitmap_text::Text> scoreText, jewelText, levelText;
    // The bar of jewels cleared towards the level's target, with the star at its top.
    std::shared_ptr<platform::Group> progressBar;
    std::shared_ptr<platform::Image> barFrame, barFill, barStar;
    std::shared_ptr<platform::Group> barFillMask;  // the masked group that holds the bar's fill
    std::shared_ptr<platform::ImageButton> pauseButton;
    std::shared_ptr<platform::Rect> touchSurface;
    std::shared_ptr<platform::Image> boardFrame;
    std::shared_ptr<platform::Group> effectLayer;  // the celebration and the score pop-ups, over the play
    std::shared_ptr<dialogs::PauseDialog> pauseDialog;
    std::shared_ptr<dialogs::LevelResultDialog> resultDialog;
    std::shared_ptr<controls_hint::Hint> controlsHint;  // on the first level until the first move
    display_helpers::TimerCollection timers;            // the controller's own delays, "keyRepeat" among them
    // The controller's timers and animations run on its own clock, the board's on the board's: pause
    // stops both clocks, so nothing of the play moves behind the pause dialog.
    platform::Clock& clock() { return *clock_; }
    // The play's own random stream: the columns' colours, the colour a clearing column picks and the
    // break colours of the jewels that have none of their own.
    platform::Random& random() { return *random_; }

    // ---- the play's recording, and watching one ----
    // The current play's recording: live, the one being made; watching, what the replay did (its inputs
    // as applied, and the replayed outcome once the result would show).
    const replay::Recording& recording() const { return recording_; }
    // Play steps since the current play began; pauses and the viewer's freeze do not count.
    uint32_t playFrame() const { return playFrame_; }
    bool isWatching() const { return request_.watch != nullptr; }
    std::shared_ptr<const replay::Recording> watched() const { return request_.watch; }
    // Restarts the level as a watched replay of the recording. False, and nothing changed, for none, a
    // recording of another rules version or of a level the catalogue does not have. While watching, live
    // play input is ignored, nothing is saved or kept, and no result dialog opens: onWatchEnded is called
    // where the result would show. `scoreBefore` is what the score panel adds the play's score to (the
    // plays of a run watched before this one).
    bool watch(std::shared_ptr<const replay::Recording> recording, int64_t scoreBefore = 0);
    std::function<void(const replay::Recording& replayed)> onWatchEnded;
    // The viewer's pause: the play stops stepping, without the pause dialog.
    void setFrozen(bool frozen);
    bool isFrozen() const { return frozen_; }

    // ---- operations ----
    void run();   // starts a level play
    void stop();  // ends a level play's activity
    void pause();
    void resume();
    void hideOverlay() {}
    void destroy();

    // The dialogs' callbacks, as their buttons call them.
    void playNextLevel();
    void replay(LevelResult result);
    void restart();

    // ---- read-only state for tools, tests and benchmarks ----
    int64_t levelScore() const { return levelScore_; }
    int levelJewels() const { return levelJewels_; }      // cleared in this level play
    int carriedJewels() const { return carriedJewels_; }  // in the levels before, since the last game over
    int combo() const { return combo_; }
    bool bonusColumn() const { return bonusColumn_; }  // the target is reached: the clearing column is due
    int target() const { return target_; }
    // How the play ended; none while it goes on.
    std::optional<LevelResult> outcome() const { return outcome_; }
    int period() const;                                // frames per row: floor(secondsPerRow * frame rate)
    bool isTicking() const { return ticking_; }        // the fall tick runs
    bool isFalling() const;                            // a column is spawned and has not landed yet
    int spawnCount() const { return spawns_; }         // columns spawned since the controller was made
    // Called at every scoring pass, with the points the pass earned and the combo counter after it.
    std::function<void(int jewelCount, int points, int combo)> onScoreEvent;
    // Called as each column spawns, before it takes its first step.
    std::function<void()> onSpawn;

    // Replaces the falling column as the setup says (see LandingSetup); the fall tick runs afterwards.
    // Needs a board; false (and nothing changed) without one or with a column outside 1..9.
    bool setupLanding(const LandingSetup& setup);
    // The hard drop a flick gives: the column falls two rows a frame until it touches down.
    void hardDrop();

    // ---- input (public so the scene and tools can feed it) ----
    // Live input: what reaches the play is recorded, and applied at the next play step.
    bool onTouch(platform::TouchEvent& e);
    void onKey(const key_controller::KeyAction& e);
    // Applies one input of the play, live or recorded, at the current play step.
    void applyInput(const replay::Input& input);
    bool onKeyAction(const key_controller::KeyAction& e) override {
        onKey(e);
        return true;
    }
    // The platform's back key is the play scene's to decide.
    bool backPressed() override { return false; }
    // Another layer took the keys: a held key's release will not come here, so its repeat ends now.
    void keysTaken() override;
    // The pause button's look and action for a phase: "began" press, "moved" inside or not, "ended" release.
    void onPauseButton(const std::string& phase, bool inside = true, bool byTouch = false);

  private:
    friend std::shared_ptr<PlayController> newPlayController(Application& app, platform::Group* parent,
                                                             PlayRequest request);
    void build();
    void resetLevelState();  // the level's speed, target and counters, before one level play
    void endLevel();         // won or lost: the column stops and the result is on its way
    void buildHud();
    void spawn(bool clearing);
    void land();
    void frameTick();
    void playStep();
    void startPlay();  // the play's seed, recording, clocks and first columns
    void takeInput(replay::Input input);  // live input, recorded for the next play step
    void applyKey(replay::Key key, bool down);
    bool reachResult();  // the outcome is complete; false while watching, where no result shows
    void countScore();
    int64_t scoreBefore() const;  // the running total the level's score adds to on the panel
    void startTick();
    void stopTick();
    void attachInput();
    void detachInput();
    ::board::Callbacks callbacks();
    void celebrate();
    void onScore(const ::board::ScoreEvent& e);
    void onCleared(int jewelCount);
    void onChainEnd(int depth);
    void showScore(int64_t value);
    void showJewels();
    void updateBar(bool animate);
    void scorePopup(int points, float x, float y);
    void finishWin();
    void finishLost();
    void restartLevel();
    void nextBackdrop();
    void moveSideways(int dir, bool withSound = true);
    void stepDown(bool fromKey);
    void turn();
    void showControlsHint();
    void hideControlsHint();
    void startRepeat(std::function<void()> step, double every);
    void cancelRepeat();
    bool columnFalls() const;
    platform::Point inPlayUnits(float x, float y) const;

    int64_t levelScore_ = 0;
    int levelJewels_ = 0, carriedJewels_ = 0;
    int combo_ = 0;  // scoring passes in the chain so far, of this column and the columns before it
    bool bonusColumn_ = false;
    int target_ = 0;
    std::optional<LevelResult> outcome_;
    bool ended_ = false;    // endLevel() ran for this play
    bool spawned_ = false;  // a column is falling: spawned and not yet landed
    int spawns_ = 0;
    int playNumber_ = 0;  // counts level plays: a board callback of an earlier play is ignored
    PlayRequest request_;
    int64_t watchScoreBefore_ = 0;
    bool ticking_ = false;  // the fall tick runs at each play step
    platform::ListenerId playSteps_ = 0;
    bool frozen_ = false;
    uint32_t playFrame_ = 0;
    replay::Recording recording_;
    replay::Outcome ending_;  // the outcome as the level ended; its score comes when the result would show
    size_t nextInput_ = 0;    // the first input not yet applied, of the recording being made or watched
    std::optional<replay::Key> heldKey_;  // live: the key whose release has not reached the play yet
    std::shared_ptr<platform::Random> random_ = std::make_shared<platform::Random>();
    // Gesture state: where the drag last moved the column from, and the play frame the touch began on.
    std::optional<float> dragX_, dragY_;
    std::optional<uint32_t> touchBegan_;
    bool sideMoved_ = false;
    bool backDown_ = false;  // a "back" release pauses only after a press the play saw
    // Backdrop lists (shuffled): pictures and emitter files not yet shown.
    nlohmann::json backgroundsLeft_ = nlohmann::json::array(), emittersLeft_ = nlohmann::json::array();
    std::shared_ptr<platform::Clock> clock_;
    Application& app_;  // the play screen's
};

// Builds the controller for the requested level of the application's game and inserts it into parent (the
// stage when null).
std::shared_ptr<PlayController> newPlayController(Application& app, platform::Group* parent,
                                                  PlayRequest request);

}  // namespace game
