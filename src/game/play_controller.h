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
#include "game/level_result.h"
#include "game/play_request.h"

namespace board {
class Board;
struct ScoreEvent;
struct Callbacks;
}  // namespace board
namespace jewels {
class Column;
class Preview;
class PreviewWindow;
}  // namespace jewels
namespace dialogs {
class PauseDialog;
class CompleteDialog;
}  // namespace dialogs
namespace controls_hint {
class Hint;
}  // namespace controls_hint

namespace game {

// Seconds per row of the level with catalogue id `id` out of `total` levels: from almost 1 s for the
// first level down to 0.3 s for the last (and for a catalogue of one level).
double speedFor(int id, int total);

// Gesture thresholds in the play's units (a cell is 70), and the flick's time limit.
inline constexpr float kStepX = 60, kStepY = 40, kTapRadius = 15, kFlickWidth = 60;
inline constexpr double kFlickMs = 300;
// Key auto-repeat: the first repeat after kRepeatDelayMs, then every kRepeatMs (kRepeatDownMs for down).
inline constexpr double kRepeatDelayMs = 300, kRepeatMs = 50, kRepeatDownMs = 30;
inline constexpr int kFrameRate = 60;

// Holds the keys from the first column of a play until the play stops.
class Game : public platform::Group, public key_controller::Owner {
  public:
    // A landing prepared by a tool or a test: the combo counter, the level's target and jewels cleared, and
    // a column of three jewels (top first), or the clearing bonus column when `values` is empty, standing
    // in rows 1 to 3 of board column `col`. The bonus flag goes on with the clearing column.
    struct LandingSetup {
        int combo = 0;
        int target = 0;
        int cleared = 0;
        std::optional<std::array<int, 3>> values;
        int col = 5;
    };

    explicit Game(PlayRequest request);
    ~Game() override;

    // ---- the public fields of the play screen ----
    double speed = 1;  // seconds per row of the current level
    int time = 0;      // frames counted towards the next row
    bool isTouch = false, downExpress = false, isChange = true;
    std::shared_ptr<jewels::Column> current_tiles_view;  // the falling column (none between levels)
    std::shared_ptr<::board::Board> board;
    std::shared_ptr<jewels::Preview> tiles_next1, tiles_next2;  // after next, next
    std::shared_ptr<jewels::PreviewWindow> groupTilesNext;
    // Holds the board, the panels, the preview, the bar and the pause button in screen units, kept in
    // proportion as a whole; the touch surface and the dialogs lie outside it.
    std::shared_ptr<platform::Group> groupPlay;
    std::shared_ptr<platform::Group> groupScore, groupJewelry, groupLevel, groupCompletebar;
    std::shared_ptr<bitmap_text::Text> textScore, textJewelry, textLevel;
    std::shared_ptr<platform::Image> bar1, bar2, star;
    std::shared_ptr<platform::Group> bar2Mask;  // the masked group that holds the bar's fill
    std::shared_ptr<platform::ImageButton> btnPause;
    std::shared_ptr<platform::Rect> bgtouch;
    std::shared_ptr<platform::Image> boardFrame;
    std::shared_ptr<platform::Group> group_emitter;
    std::shared_ptr<dialogs::PauseDialog> boxPause;
    std::shared_ptr<dialogs::CompleteDialog> boxComplete;
    std::shared_ptr<controls_hint::Hint> controlsHint;  // on the first level until the first move
    display_helpers::TimerCollection timers;  // the controller's own delays, "moveTiles" among them
    // The controller's timers and animations run on its own clock, the board's on the board's: pause
    // stops both clocks, so nothing of the play moves behind the pause dialog.
    platform::Clock& clock() { return *clock_; }

    // ---- operations ----
    void init();  // sets up one level play
    void run();   // starts a level play
    void stop();  // ends a level play's activity
    void pause();
    void resume();
    void complete();
    void hideOverlay() {}
    void destroy();

    // The dialogs' callbacks, as their buttons call them.
    void next();
    void replay(LevelResult result);
    void restart();

    // ---- read-only state for tools, tests and benchmarks ----
    int64_t levelScore() const { return s_; }
    int levelJewels() const { return j_; }
    int carriedJewels() const { return J_; }
    int combo() const { return k_; }
    bool bonus() const { return bonus_; }
    int target() const { return target_; }
    // How the play ended; none while it goes on.
    std::optional<LevelResult> outcome() const { return outcome_; }
    int period() const;                            // frames per row: floor(speed * frame rate)
    bool isTicking() const { return tick_ != 0; }  // the fall tick runs
    bool isFalling() const;                        // a column is spawned and has not landed yet
    int spawnCount() const { return spawns_; }     // columns spawned since the controller was made
    // Called at every scoring pass, with the points the pass earned and the combo counter after it.
    std::function<void(int numJewelry, int points, int combo)> onScoreEvent;
    // Called as each column spawns, before it takes its first step.
    std::function<void()> onSpawn;

    // Replaces the falling column as the setup says (see LandingSetup); the fall tick runs afterwards.
    // Needs a board; false (and nothing changed) without one or with a column outside 1..9.
    bool setupLanding(const LandingSetup& setup);
    // The hard drop a flick gives: the column falls two rows a frame until it touches down.
    void hardDrop();

    // ---- input (public so the scene and tools can feed it) ----
    bool onTouch(platform::TouchEvent& e);
    void onKey(const key_controller::KeyAction& e);
    bool onKeyAction(const key_controller::KeyAction& e) override {
        onKey(e);
        return true;
    }
    // The platform's back key is the play scene's to decide.
    bool backPressed() override { return false; }
    // Another layer took the keys: a held key's release will not come here, so its repeat ends now.
    void keysTaken() override;
    // The pause button's look and action for a phase: "began" press, "moved" inside or not, "ended" release.
    void pauseButton(const std::string& phase, bool inside = true, bool byTouch = false);

  private:
    friend std::shared_ptr<Game> create(platform::Group* parent, PlayRequest request);
    void build();
    void buildHud();
    void spawn(bool clearing);
    void land();
    void frameTick();
    void startTick();
    void stopTick();
    void attachInput();
    void detachInput();
    ::board::Callbacks callbacks();
    void celebrate();
    void onScore(const ::board::ScoreEvent& e);
    void onCount(int n);
    void onChainEnd(int depth);
    void showScore(int64_t value);
    void showJewels();
    void updateBar(bool animate);
    void scorePopup(int points, float x, float y);
    void finishWin();
    void finishLost();
    void restartLevel();
    void nextBackdrop();
    void moveSideways(int dir, bool sound = true);
    void stepDown(bool fromKey);
    void turn();
    void showControlsHint();
    void hideControlsHint();
    void startRepeat(std::function<void()> step, double every);
    void cancelRepeat();
    bool columnFalls() const;
    platform::Point inPlayUnits(float x, float y) const;

    int64_t s_ = 0;
    int j_ = 0, J_ = 0, k_ = 0;
    bool bonus_ = false;
    int target_ = 0;
    std::optional<LevelResult> outcome_;
    bool ended_ = false;    // complete() ran for this play
    bool spawned_ = false;  // a column is falling: spawned and not yet landed
    int spawns_ = 0;
    int play_ = 0;  // counts level plays: a board callback of an earlier play is ignored
    PlayRequest request_;
    platform::ListenerId tick_ = 0;
    bool touchAttached_ = false;
    // Gesture state.
    std::optional<float> refX_, refY_;
    std::optional<double> startTime_;
    bool sideMoved_ = false;
    bool backDown_ = false;  // a "back" release pauses only after a press the play saw
    // Backdrop lists (shuffled): pictures and emitter files not yet shown.
    nlohmann::json bgList_ = nlohmann::json::array(), efList_ = nlohmann::json::array();
    std::shared_ptr<platform::Clock> clock_;
};

// "new" of game: builds the controller for the requested level and inserts it into parent (the stage when
// null).
std::shared_ptr<Game> create(platform::Group* parent, PlayRequest request);

}  // namespace game
