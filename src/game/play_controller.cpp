// The level play controller: level set-up, the fall tick, the landing decision, scoring and the level end.
#include "game/play_controller.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/application.h"
#include "common/key_controller.h"
#include "common/scene_names.h"
#include "ui/house_ads.h"
#include "common/sound_channels.h"
#include "common/json_lists.h"
#include "platform/device.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "ui/backdrop.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "ui/controls_hint.h"
#include "game/board.h"
#include "game/jewel_kind.h"
#include "game/level_catalogue.h"
#include "game/jewels.h"
#include "game/replay_file.h"
#include "game/replay_store.h"
#include "game/rules.h"

namespace game {

namespace {

using platform::Runtime;

// One key for the waits before the result: both waits of a win and the single one after a loss,
// which never overlap within a play.
constexpr const char* kShowResultTimer = "showResult";
constexpr const char* kClearSoundTimer = "clearSound";

// Builds the names from 1 up to and including count: "images/bg/", 20 and ".png" give
// images/bg/1.png to images/bg/20.png.
nlohmann::json numbered(const std::string& prefix, int count, const std::string& suffix) {
    nlohmann::json list = nlohmann::json::array();
    for (int n = 1; n <= count; ++n) list.push_back(prefix + std::to_string(n) + suffix);
    return list;
}

// Takes the first entry of a shuffled list, shuffling a fresh one when it is used up.
std::string takeFirst(nlohmann::json& list, const nlohmann::json& all) {
    // A fresh shuffle comes only when the list has run out, so no entry returns before the others
    // of its round have been used.
    if (!list.is_array() || list.empty()) list = json_lists::random(all, Runtime::current().device().random());
    // Still empty after the refill means `all` has no entries, and list[0] below would have
    // nothing to read.
    if (list.empty()) return {};
    std::string first = list[0].get<std::string>();
    list.erase(list.begin());
    return first;
}

const nlohmann::json& allBackgrounds() {
    static const nlohmann::json list = numbered("images/bg/", 20, ".png");
    return list;
}
const nlohmann::json& allEmitters() {
    static const nlohmann::json list = numbered("data/efbg", 15, ".json");
    return list;
}

}  // namespace

double secondsPerRowFor(int id, int total) {
    // Guards the division below; an empty catalogue gets the slowest fall.
    if (total <= 0) return 1.0;
    // Falls in a straight line from nearly 1 second per row to 0.3 at the last level. With 100
    // levels, level 50 takes 1 - 0.7 * 50 / 100 = 0.65 seconds and level 100 takes 0.3; an id
    // beyond the total stays at 0.3.
    return std::max(0.3, 1.0 - (1.0 - 0.3) * id / total);
}

PlayController::PlayController(Application& app, PlayRequest request)
    : request_(request), clock_(Runtime::current().newSteppedClock()), app_(app) {}
PlayController::~PlayController() {
    // The runtime may already be gone when the controller is destroyed, hence the lookup that can
    // give null.
    if (auto* rt = Runtime::currentOrNull())
        if (playSteps_) rt->removeEventListener(playSteps_);
}

std::shared_ptr<PlayController> newPlayController(Application& app, platform::Group* parent,
                                                  PlayRequest request) {
    auto controller = std::make_shared<PlayController>(app, request);
    if (parent)
        parent->insert(controller);
    else
        Runtime::current().stage().insert(controller);
    // Has to wait until a shared pointer owns the controller: build() uses weak_from_this(), which
    // is still empty inside the constructor.
    controller->build();
    return controller;
}

void PlayController::build() {
    // Watching a recording is no game of the player's.
    if (!isWatching()) app_.scores.startNewGame();
    auto& rng = Runtime::current().device().random();
    // Shuffled once for the controller, not per level, so levels played in a row work through the
    // same lists. The opening background is a fixed picture and takes nothing from its list; the
    // opening emitter does take an entry.
    backgroundsLeft_ = json_lists::random(allBackgrounds(), rng);
    emittersLeft_ = json_lists::random(allEmitters(), rng);
    backdrop::setBackground("images/bg1.png");
    backdrop::setEmitter(takeFirst(emittersLeft_, allEmitters()));

    buildHud();

    pauseDialog = dialogs::newPause(app_, this, platform::guarded(weak_from_this(), [this] { resume(); }),
                                    platform::guarded(weak_from_this(), [this] { restart(); }));
    resultDialog = dialogs::newLevelResult(
        app_, this, platform::guarded(weak_from_this(), [this] { playNextLevel(); }),
        platform::guarded(weak_from_this(), [this](LevelResult result) { replay(result); }));
}

// ---- one level play ----

void PlayController::resetLevelState() {
    const int total = level_catalogue::totalLevels();
    const level_catalogue::Level* level = level_catalogue::find(request_.world, request_.level);
    // A level the catalogue does not have falls at the speed of level 1 and has a target of 0.
    secondsPerRow = secondsPerRowFor(level ? level->id : 1, total);
    target_ = level ? level->target : 0;
    fallFrames = 0;
    acceptsMoves = true;
    hardDropping = false;
    tapTurns = true;
    bonusColumn_ = false;
    levelScore_ = 0;
    levelJewels_ = 0;
    combo_ = 0;
    outcome_.reset();
    ended_ = false;
}

void PlayController::run() {
    house_ads::hideAds();
    // A play starts running: no pause dialog is left beneath it.
    if (pauseDialog && pauseDialog->isOpen()) pauseDialog->hide();
    // Where play stands, which the level select opens on.
    if (!isWatching()) app_.lastStarted = {request_.world, request_.level};
    // A column left over from the play before belongs to nobody now.
    if (fallingColumn)
        for (auto& t : fallingColumn->jewels) t = display_helpers::removeObject(t);
    // Together with spawned_ = false this keeps columnFalls() false, so no drop or fall tick finds
    // a column until the first spawn.
    fallingColumn = nullptr;
    spawned_ = false;
    resetLevelState();
    // Has to come before the spawn timer is added below, because it restarts the clock on which
    // that timer counts.
    startPlay();
    showScore(scoreBefore());
    showJewels();
    levelText->setText(std::to_string(request_.world) + " - " + std::to_string(request_.level));
    updateBar(false);
    if (request_.world == 1 && request_.level == 1 && !isWatching()) showControlsHint();

    // The first column comes 100 ms into the play clock. Input is attached only after it, so no
    // key can reach the play while there is no column. A watched play attaches none: its moves
    // come from the recording.
    timers.add(clock_->timers().after(
        100,
        [this](platform::TimerEvent&) {
            spawn(false);
            fallFrames = 0;  // the first column waits one full period before its first step
            startTick();
            if (!isWatching()) attachInput();
        },
        weak_from_this()));
    // stop() sets playSteps_ to 0 after removing the listener. The test keeps a second run()
    // without a stop() from adding another, which would advance the play twice per frame.
    if (!playSteps_)
        playSteps_ = Runtime::current().addEventListener(
            "frame",
            [this](platform::Event&) {
                playStep();
                return false;
            },
            weak_from_this());
    sounds::playMusic(sounds::sound("ingame1"));
    if (pauseButton) {
        pauseButton->setEnabled(!isWatching());
        pauseButton->isVisible = !isWatching();
    }
}

void PlayController::startPlay() {
    recording_ = replay::Recording{};
    recording_.world = static_cast<uint16_t>(request_.world);
    recording_.level = static_cast<uint16_t>(request_.level);
    // A watched play takes the seed of its recording, so random_ gives the same numbers as in the
    // first play; a new play draws a seed of its own.
    if (const auto& watched = request_.watch) {
        recording_.seed = watched->seed;
        recording_.startedAt = watched->startedAt;
    } else {
        // Spreads a fraction over the 32-bit range: 0.5 becomes 2147483648.
        recording_.seed = static_cast<uint32_t>(Runtime::current().device().random().next() * 4294967296.0);
        recording_.startedAt = static_cast<int64_t>(std::time(nullptr));
    }
    random_->seed(recording_.seed);
    ending_ = {};
    // Inputs are matched by frame number, so the position in the list and the frame count must go
    // back to 0 together.
    nextInput_ = 0;
    playFrame_ = 0;
    heldKey_.reset();
    // Both clocks start from 0, so that a play's times are the same in its first play and any later one.
    clock_->restart();
    if (board) board->clock()->restart();
    if (previewWindow) previewWindow->refill();
}

// While watching, the score shown starts from the total handed to watch(), and the player's own
// running total is left out of it.
int64_t PlayController::scoreBefore() const {
    return isWatching() ? watchScoreBefore_ : app_.scores.total();
}

// In the order a runtime frame has: the clocks' time moves on, the inputs come, the timers fire, the
// animations advance; then the fall tick.
void PlayController::playStep() {
    // A frozen or paused frame is not counted. Frame numbers therefore measure time played, and a
    // pause leaves no gap in a recording.
    if (frozen_ || clock_->isPaused()) return;
    ++playFrame_;
    platform::Clock* boardClock = board ? board->clock().get() : nullptr;
    clock_->advanceStep();
    if (boardClock) boardClock->advanceStep();
    // A live play reads its own recording here, so the player's inputs reach the column by the
    // same road, and at the same point of the step, as those of a watched play.
    const std::vector<replay::Input>& inputs = isWatching() ? request_.watch->inputs : recording_.inputs;
    while (nextInput_ < inputs.size() && inputs[nextInput_].frame <= playFrame_) {
        // Copied out of the list, so the input stays valid even if the list grows while it is
        // applied.
        const replay::Input input = inputs[nextInput_++];
        if (ended_) continue;  // past the end nothing more reaches the play
        // A live input is already in recording_; a watched one is added here so that the finished
        // recording holds what was really applied.
        if (isWatching()) recording_.inputs.push_back(input);
        applyInput(input);
    }
    clock_->fireTimers();
    if (boardClock) boardClock->fireTimers();
    clock_->updateAnimations();
    if (boardClock) boardClock->updateAnimations();
    // Runs last, so a column spawned by a timer in this step already gets its first tick in the
    // same step.
    if (ticking_) frameTick();
}

void PlayController::setFrozen(bool frozen) {
    frozen_ = frozen;
}

bool PlayController::watch(std::shared_ptr<const replay::Recording> recording, int64_t scoreBefore) {
    // Everything is checked before anything changes: on false the current play goes on untouched.
    if (!recording || recording->rulesVersion != replay::kRulesVersion ||
        !level_catalogue::find(recording->world, recording->level))
        return false;
    // The braces are evaluated from left to right, so world and level are read before the move
    // empties the pointer.
    request_ = PlayRequest{recording->world, recording->level, std::move(recording), request_.run};
    watchScoreBefore_ = scoreBefore;
    frozen_ = false;
    // Watched from the result dialog: the dialog goes, the play it showed is over.
    if (resultDialog && resultDialog->isOpen()) resultDialog->hide();
    restartLevel();
    return true;
}

void PlayController::stop() {
    // Cuts off the play that is ending: callbacks made by callbacks() and the game over curtain
    // carry the old number and do nothing once it differs. A chain started in play 3 is ignored as
    // soon as this makes it 4.
    ++playNumber_;
    key_controller::releaseKeys(*this);
    if (resultDialog && !resultDialog->isOpen()) resultDialog->hide();
    if (board) board->stop();
    detachInput();
    stopTick();
    if (auto* rt = Runtime::currentOrNull()) {
        // Transitions tagged "tran1" are cancelled twice, here on the runtime and below on the
        // play's own clock, since each keeps its own animations.
        rt->animations().cancel("tran1");
        if (playSteps_) rt->removeEventListener(playSteps_);
    }
    playSteps_ = 0;
    timers = display_helpers::cancelTimers(timers);
    clock_->timers().cancelAll();
    clock_->animations().cancel("tran1");
    clock_->resume();  // a restart from the pause dialog plays on a running clock
}

void PlayController::pause() {
    // Nothing to pause twice, nor after the end, when the waits for the result must run on; a
    // watched play has no pause either.
    if (key_controller::isPlayPaused() || ended_ || isWatching()) return;
    stopTick();
    // A paused clock makes playStep() return at once, which also holds back the inputs, the timers
    // and the board's clock.
    clock_->pause();
    if (controlsHint) controlsHint->isVisible = false;  // the pause dialog has its own
    if (board) board->pause();
    if (app_.playerSettings.isMusic) sound_channels::pauseAudio(sound_channels::channel::music);
    if (pauseDialog) pauseDialog->show();
}

void PlayController::resume() {
    if (app_.playerSettings.isMusic) sound_channels::resumeAudio(sound_channels::channel::music);
    if (pauseDialog && pauseDialog->isOpen()) pauseDialog->hide();
    if (controlsHint) controlsHint->isVisible = true;
    // If the pause fell between a landing and the next spawn, no column falls and the tick stays
    // off; spawn() starts it when the chain is over.
    if (columnFalls()) startTick();
    if (board) board->resume();
    clock_->resume();
}

void PlayController::destroy() {
    if (pauseDialog) pauseDialog->destroy();
    if (resultDialog) resultDialog->destroy();
}

bool PlayController::columnFalls() const {
    // Both halves are needed: land() clears spawned_ but leaves fallingColumn pointing at the
    // landed column until the next spawn.
    return spawned_ && fallingColumn != nullptr;
}

bool PlayController::isFalling() const {
    return columnFalls();
}

int PlayController::period() const {
    // Frames between two steps of the fall, rounded down.
    return static_cast<int>(std::floor(secondsPerRow * kFrameRate));
}

// ---- the fall ----

void PlayController::startTick() {
    ticking_ = true;
}

void PlayController::stopTick() {
    ticking_ = false;
}

void PlayController::frameTick() {
    auto column = fallingColumn;
    if (!column || !spawned_) return;
    // Moves the column one row every period() frames. Reaching its resting place only makes the
    // knock; the landing comes a full period later, when moveDown() fails, which leaves the player
    // that time to shift or turn the column.
    fallFrames += 1;
    if (fallFrames >= period()) {
        fallFrames = 0;
        if (column->moveDown()) {
            if (!column->canMoveDown()) sounds::playSound("collide", sound_channels::channel::collide, true);
        } else {
            land();
            return;
        }
    }
    if (!hardDropping) return;
    // A hard drop adds up to two rows per frame to the normal fall and stops early once the column
    // rests.
    for (int i = 0; i < 2; ++i) {
        const bool moved = column->moveDown();
        if (moved && column->canMoveDown()) continue;
        // Touched down now (with its knock), or already resting when dropped: it lands on the next frame
        // rather than waiting out the fall period.
        if (moved) sounds::playSound("collide", sound_channels::channel::collide, true);
        // The next frame counts past the period at once, fails to move down and lands the column.
        fallFrames = period();
        hardDropping = false;
        break;
    }
}

// From here until the next spawn() the column takes no more moves; frameTick() does the falling.
void PlayController::hardDrop() {
    if (!columnFalls()) return;
    hideControlsHint();
    acceptsMoves = false;
    hardDropping = true;
    tapTurns = false;
}

board::Callbacks PlayController::callbacks() {
    // Only the play that started a chain hears from it: a restart or replay starts another.
    const int play = playNumber_;
    // Each callback compares the play number captured above with the current one, so a late event
    // cannot add jewels or spawn a column in a newer play.
    board::Callbacks cb;
    cb.onScore = platform::guarded(weak_from_this(), [this, play](const ::board::ScoreEvent& e) {
        if (playNumber_ == play) onScore(e);
    });
    cb.onCleared = platform::guarded(weak_from_this(), [this, play](const ::board::ScoreEvent& e) {
        if (playNumber_ == play) onCleared(e.jewelCount);
    });
    cb.onChainEnd = platform::guarded(weak_from_this(), [this, play](int depth) {
        if (playNumber_ == play) onChainEnd(depth);
    });
    return cb;
}

// Settles the column in one of three ways: a bonus column strikes a colour, a column on a colour
// bomb sets it off, and any other is placed and checked for runs. The tick stays off meanwhile;
// onChainEnd() brings the next column or ends the level.
void PlayController::land() {
    stopTick();
    acceptsMoves = false;
    hardDropping = false;
    spawned_ = false;
    auto column = fallingColumn;
    if (!column || !board) return;
    std::shared_ptr<jewels::Jewel> below = column->jewelBelow();
    // The column's row is that of its top jewel: with a length of 3, a column at row 5 has its
    // bottom at row 7.
    const int bottomRow = column->row + jewels::FallingColumn::kLength - 1;

    if (column->clearing) {
        // The bonus column strikes the colour it lands on; on anything but a colour it picks one.
        int colour = rules::kClearingJewel;
        // With nothing below, the column rests on the floor and strikes with kClearingJewel
        // itself, keeping its own kind.
        if (below) {
            colour = below->value;
            if (!jewel_kind::isColour(colour)) {
                // Drawn from the seeded random_, not the device's, so a watched play picks the
                // same colour.
                colour = random_->integer(1, jewel_kind::kColours);
                below->setKind(colour);
                // The jewel and the board's cell each hold the value, so both have to be changed.
                board->setCellValue(colour, below->row, below->col);
            }
            column->clearing = false;
            // The column takes on the struck colour before it is placed, so the board receives it
            // as ordinary jewels of that colour.
            column->setKind(colour);
        }
        board->placeColumn(column.get());
        board->clearColourWithLightning(colour, bottomRow, column->col, callbacks());
        return;
    }
    // Only the jewel directly under the column counts. The bomb turns into the colour of the
    // column's bottom jewel, and that colour is then cleared from the bomb's cell.
    if (below && jewel_kind::of(below->value).landing == jewel_kind::Landing::colourBomb) {
        const auto& bottom = column->jewels.back();
        const int colour = bottom ? bottom->value : 1;
        below->setKind(colour);
        board->setCellValue(colour, below->row, below->col);
        const int row = below->row, col = below->col;
        board->placeColumn(column.get());
        board->clearColourWithBomb(colour, row, col, callbacks());
        return;
    }
    board->placeColumn(column.get());
    // The whole column is still within the hidden rows, so the stack has reached the top and the
    // level ends without looking for runs. Bonus and bomb landings returned earlier and never come
    // to this test.
    if (bottomRow <= rules::kHiddenRows) {
        endLevel();
        return;
    }
    board->clearLines(callbacks());
}

void PlayController::spawn(bool clearing) {
    if (!board || !previewWindow || !previewWindow->nextPreview) return;
    // Made from the preview before advance() moves the preview on; the other way round, the player
    // would get a different column from the one shown.
    fallingColumn = jewels::newFallingColumn(*board, *previewWindow->nextPreview, clearing);
    previewWindow->advance(false);
    board->clearEffects();
    acceptsMoves = true;
    hardDropping = false;
    tapTurns = true;
    spawned_ = true;
    ++spawns_;
    if (onSpawn) onSpawn();
    // Spawns come only from play steps, which a pause stops: the tick always starts here.
    if (!ticking_) {
        // A full count makes the column take its first step on the next tick instead of waiting a
        // period. run() sets it back to 0 for the first column of a play.
        fallFrames = period();
        startTick();
    }
}

// Puts a chosen column at the top of a chosen board column, with the combo, target and cleared
// jewels given. Without values it is the bonus column. A missing board or a column outside 1 to
// kColumns returns false before anything changes.
bool PlayController::setupLanding(const LandingSetup& setup) {
    if (!board || setup.col < 1 || setup.col > rules::kColumns) return false;
    combo_ = setup.combo;
    target_ = setup.target;
    levelJewels_ = setup.cleared;
    bonusColumn_ = !setup.values.has_value();
    if (fallingColumn)
        for (auto& t : fallingColumn->jewels) t = display_helpers::removeObject(t);
    auto source = std::make_shared<jewels::Preview>();
    // A bonus column has no colours of its own, so the ones only fill the preview that
    // newFallingColumn() needs.
    source->colours = setup.values.value_or(std::array<int, 3>{1, 1, 1});
    fallingColumn = jewels::newFallingColumn(*board, *source, bonusColumn_);
    fallingColumn->row = 1;
    fallingColumn->col = setup.col;
    fallingColumn->placeJewels();
    acceptsMoves = true;
    hardDropping = false;
    tapTurns = true;
    spawned_ = true;
    ended_ = false;
    outcome_.reset();
    showJewels();
    updateBar(false);
    if (!key_controller::isPlayPaused()) startTick();
    return true;
}

// ---- scoring ----

void PlayController::onScore(const ::board::ScoreEvent& e) {
    combo_ += 1;
    // The combo is raised first, so the first run scores once its worth. With a kShortestRun of 3,
    // five jewels as the second run in a combo give (3 + 2 * 2) * 2 = 14 points, and a plain run
    // of three as the first gives 3.
    const int points = (3 * 1 + std::max(0, e.jewelCount - rules::kShortestRun) * 2) * combo_;
    if (onScoreEvent) onScoreEvent(e.jewelCount, points, combo_);
    scorePopup(points, e.x, e.y);
    timers.set(kClearSoundTimer, clock_->timers().after(150, [](platform::TimerEvent&) {
        sounds::playSound("eat", sound_channels::channel::eat, true);
    }));
}

void PlayController::onCleared(int jewelCount) {
    // The target is measured in jewels cleared, not in points, so this count alone decides the bar
    // and the win.
    levelJewels_ += jewelCount;
    showJewels();
    updateBar(true);
}

void PlayController::onChainEnd(int depth) {
    // Depth 0 resets the combo; after any other chain it carries over to the next column, so
    // clearing with column after column keeps raising the points.
    if (depth == 0) combo_ = 0;
    // This chain belonged to the bonus column, which closes the level. The test has to come before
    // the target test, which would otherwise grant another bonus column.
    if (bonusColumn_) {
        bonusColumn_ = false;
        endLevel();
        return;
    }
    // Reaching the target does not end the level yet. With a target of 30, a chain that takes the
    // count from 28 to 31 makes the next column the bonus column.
    if (levelJewels_ >= target_) bonusColumn_ = true;
    spawn(bonusColumn_);
}

// ---- the level end ----

void PlayController::endLevel() {
    // Keeps a second call from starting the result again; ended_ also makes playStep() drop later
    // inputs and pause() refuse.
    if (ended_) return;
    ended_ = true;
    // The keys no longer reach the column: they wait for the result dialog.
    if (resultDialog && !isWatching()) resultDialog->holdKeys(*this);
    timers.add(sound_channels::decreaseVolume(sound_channels::channel::music, 0.5,
                                        [] { sound_channels::stopAudio(sound_channels::channel::music); }));
    stopTick();
    detachInput();
    // A level that ends before the first move takes the hint with it: it would stand under the result.
    hideControlsHint();
    if (pauseButton) pauseButton->setEnabled(false);
    spawned_ = false;
    acceptsMoves = false;
    // Decided by the count alone, whichever way the level came to its end.
    const bool won = levelJewels_ >= target_;
    outcome_ = won ? LevelResult::Won : LevelResult::Lost;
    ending_.won = won;
    // Clamped before the cast, because a negative count would wrap to a huge unsigned number.
    ending_.jewelsCleared = static_cast<uint32_t>(std::max(0, levelJewels_));
    ending_.frames = playFrame_;
    // Taken now, while the board stands as the last landing left it; breaking the jewels or
    // drawing the curtain comes later. The score is filled in by reachResult().
    ending_.boardDigest = board ? board::boardDigest(*board) : 0;
    platform::trace::line(std::string("level ") + (won ? "won" : "lost"));
    if (won) {
        // A win waits twice: one second before the celebration and another before the dialog, so
        // the result shows about two seconds after the end.
        timers.set(kShowResultTimer,
                   clock_->timers().after(
                       1000, [this](platform::TimerEvent&) { finishWin(); }, weak_from_this()));
    } else if (board) {
        board->buildGameOverCurtain();
        board->runGameOverCurtain(platform::guarded(weak_from_this(), [this, play = playNumber_] {
            if (playNumber_ == play) finishLost();
        }));
    }
}

// Shared by a win and a loss. If the effect does not load, only the sound is played.
void PlayController::celebrate() {
    sounds::playSound("unlock_build", sound_channels::channel::effect, true);
    if (auto fx = platform::Emitter::load("data/ef_complete.json")) {
        const Application& a = app_;
        fx->x = a.screenWidth / 2;
        fx->y = a.screenHeight / 2;
        effectLayer->insert(fx);
        fx->start();
    }
}

void PlayController::finishWin() {
    celebrate();
    if (board) board->breakAllJewels();
    timers.set(kShowResultTimer, clock_->timers().after(
                                     1000,
                                     [this](platform::TimerEvent&) {
                                         // False for a watched play, which stops here, so watching
                                         // never records a win, adds to the total or saves.
                                         if (!reachResult()) return;
                                         const int world = request_.world, level = request_.level;
                                         const int stars =
                                             level_catalogue::recordWin(world, level, levelScore_);
                                         const bool last = level_catalogue::isLastLevel(world, level);
                                         // After the last level no next level will count the
                                         // score, so it joins the total at once. After other wins
                                         // playNextLevel() counts it when the player goes on.
                                         if (last) countScore();
                                         if (resultDialog)
                                             resultDialog->show(LevelResult::Won, stars, levelScore_, last);
                                         saved_state::saveProgress(&level_catalogue::progress());
                                     },
                                     weak_from_this()));
}

void PlayController::finishLost() {
    celebrate();
    timers.set(kShowResultTimer, clock_->timers().after(
                                     1000,
                                     [this](platform::TimerEvent&) {
                                         if (!reachResult()) return;
                                         // A lost level is counted right away, because replay()
                                         // then starts a new total.
                                         countScore();
                                         if (resultDialog)
                                             resultDialog->show(LevelResult::Lost, 0, levelScore_, false);
                                     },
                                     weak_from_this()));
}

// The last pop-up has brought its points in by now: the outcome is whole.
bool PlayController::reachResult() {
    // The outcome has to be stored before countScore() runs, since that encodes the recording as
    // it stands.
    ending_.score = levelScore_;
    recording_.outcome = ending_;
    if (isWatching()) {
        if (onWatchEnded) onWatchEnded(recording_);
        return false;
    }
    replay_store::keep(recording_);
    return true;
}

// The level's score joins the running total with the play that made it, for the service to prove.
void PlayController::countScore() {
    app_.scores.add(levelScore_, replay_file::encode(recording_));
}

// ---- the dialogs' choices ----

void PlayController::restartLevel() {
    app_.cursor.clearPress();
    // The order matters: stop() first silences the old play's timers and callbacks, then the board
    // is destroyed, and only then does run() start anew.
    stop();
    if (board) board->destroy();
    run();
}

void PlayController::playNextLevel() {
    carriedJewels_ += levelJewels_;
    const auto pos = level_catalogue::nextLevel(request_.world, request_.level);
    if (!pos) {
        Runtime::current().scenes().open(scene_names::kLevelSelect);
        return;
    }
    // Has to precede restartLevel(), which clears both the level score and the recording that goes
    // with it.
    countScore();
    request_ = {pos->world, pos->level};
    restartLevel();
    nextBackdrop();
}

void PlayController::replay(LevelResult result) {
    if (result == LevelResult::Lost) {
        // A loss ends the run, so the carried jewels and the running total start again from
        // nothing.
        carriedJewels_ = 0;
        app_.scores.startNewGame();
    } else if (level_catalogue::isLastLevel(request_.world, request_.level)) {
        // finishWin() has already added the last level's score, and playing it again would count
        // the level twice. With a total of 2500 and a level score of 500, the replay starts from
        // 2000. Other won levels are not counted yet, so there is nothing to undo.
        app_.scores.takeBack(levelScore_);
    }
    restartLevel();
}

// The running total needs no change: a level broken off midway has not been added to it.
void PlayController::restart() {
    if (pauseDialog && pauseDialog->isOpen()) pauseDialog->hide();
    restartLevel();
}

void PlayController::nextBackdrop() {
    backdrop::setBackground(takeFirst(backgroundsLeft_, allBackgrounds()));
    backdrop::setEmitter(takeFirst(emittersLeft_, allEmitters()));
}

}  // namespace game
