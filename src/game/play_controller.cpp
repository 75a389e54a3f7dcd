// The level play controller: level set-up, the fall tick, the landing decision, scoring and the level end.
#include "game/play_controller.h"

#include <algorithm>
#include <cmath>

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

namespace game {

namespace {

using platform::Runtime;

constexpr const char* kDelayShowComplete = "delayShowComplete";
constexpr const char* kDelayAudioEat = "delayAudioEat";

nlohmann::json numbered(const std::string& prefix, int count, const std::string& suffix) {
    nlohmann::json list = nlohmann::json::array();
    for (int n = 1; n <= count; ++n) list.push_back(prefix + std::to_string(n) + suffix);
    return list;
}

// Takes the first entry of a shuffled list, shuffling a fresh one when it is used up.
std::string takeFirst(nlohmann::json& list, const nlohmann::json& all) {
    if (!list.is_array() || list.empty()) list = json_lists::random(all, Runtime::current().device().random());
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

double speedFor(int id, int total) {
    if (total <= 0) return 1.0;
    return std::max(0.3, 1.0 - (1.0 - 0.3) * id / total);
}

Game::Game(PlayRequest request) : request_(request), clock_(Runtime::current().newClock()) {}
Game::~Game() {
    if (auto* rt = Runtime::currentOrNull())
        if (tick_) rt->removeEventListener(tick_);
}

std::shared_ptr<Game> create(platform::Group* parent, PlayRequest request) {
    auto g = std::make_shared<Game>(request);
    if (parent)
        parent->insert(g);
    else
        Runtime::current().stage().insert(g);
    g->build();
    return g;
}

void Game::build() {
    Global& g = global();
    g.TotalScores = 0;
    g.scoreSubmit = {};
    auto& rng = Runtime::current().device().random();
    bgList_ = json_lists::random(allBackgrounds(), rng);
    efList_ = json_lists::random(allEmitters(), rng);
    backdrop::setBackground("images/bg1.png");
    backdrop::setEmitter(takeFirst(efList_, allEmitters()));

    buildHud();

    boxPause = dialogs::newPause(this, platform::guarded(weak_from_this(), [this] { resume(); }),
                             platform::guarded(weak_from_this(), [this] { restart(); }));
    boxComplete = dialogs::newComplete(
        this, platform::guarded(weak_from_this(), [this] { next(); }),
        platform::guarded(weak_from_this(), [this](LevelResult result) { replay(result); }));
}

// ---- one level play ----

void Game::init() {
    const int total = level_catalogue::totalLevels();
    const level_catalogue::Level* level = level_catalogue::find(request_.world, request_.level);
    speed = speedFor(level ? level->id : 1, total);
    target_ = level ? level->target : 0;
    time = 0;
    isTouch = true;
    downExpress = false;
    isChange = true;
    bonus_ = false;
    s_ = 0;
    j_ = 0;
    k_ = 0;
    outcome_.reset();
    ended_ = false;
}

void Game::run() {
    Global& g = global();
    house_ads::hideAds();
    // A play starts running: no pause dialog is left beneath it.
    if (boxPause && boxPause->isOpen()) boxPause->hide();
    // Where play stands, which the level select opens on.
    g.World = request_.world;
    g.Level = request_.level;
    // A column left over from the play before belongs to nobody now.
    if (current_tiles_view)
        for (auto& t : current_tiles_view->tiles) t = display_helpers::removeObject(t);
    current_tiles_view = nullptr;
    spawned_ = false;
    init();
    showScore(g.TotalScores);
    showJewels();
    textLevel->setText(std::to_string(request_.world) + " - " + std::to_string(request_.level));
    updateBar(false);
    if (request_.world == 1 && request_.level == 1) showControlsHint();
    if (groupTilesNext) groupTilesNext->newTilesNext(true);
    tiles_next1 = groupTilesNext ? groupTilesNext->tiles_next1 : nullptr;
    tiles_next2 = groupTilesNext ? groupTilesNext->tiles_next2 : nullptr;

    timers.add(clock_->timers().after(
        100,
        [this](platform::TimerEvent&) {
            spawn(false);
            time = 0;  // the first column waits one full period before its first step
            if (!tick_) startTick();
            attachInput();
        },
        weak_from_this()));
    sounds::playMusic(sounds::sound("ingame1"));
    if (btnPause) btnPause->setEnabled(true);
}

void Game::stop() {
    ++play_;
    key_controller::releaseKeys(*this);
    if (boxComplete && !boxComplete->isOpen()) boxComplete->hide();
    if (board) board->stop();
    detachInput();
    stopTick();
    if (auto* rt = Runtime::currentOrNull()) rt->animations().cancel("tran1");
    timers = display_helpers::removeArrayTimer(timers);
    clock_->timers().cancelAll();
    clock_->animations().cancel("tran1");
    clock_->resume();  // a restart from the pause dialog plays on a running clock
}

void Game::pause() {
    Global& g = global();
    if (g.isPause() || ended_) return;
    stopTick();
    clock_->pause();
    if (controlsHint) controlsHint->isVisible = false;  // the pause dialog has its own
    if (board) board->pause();
    if (g.setting.isMusic) sound_channels::pauseAudio(sound_channels::channel::music);
    if (boxPause) boxPause->show();
}

void Game::resume() {
    Global& g = global();
    if (g.setting.isMusic) sound_channels::resumeAudio(sound_channels::channel::music);
    if (boxPause && boxPause->isOpen()) boxPause->hide();
    if (controlsHint) controlsHint->isVisible = true;
    if (columnFalls() && !tick_) startTick();
    if (board) board->resume();
    clock_->resume();
}

void Game::destroy() {
    if (boxPause) boxPause->destroy();
    if (boxComplete) boxComplete->destroy();
}

bool Game::columnFalls() const {
    return spawned_ && current_tiles_view != nullptr;
}

bool Game::isFalling() const {
    return columnFalls();
}

int Game::period() const {
    return static_cast<int>(std::floor(speed * kFrameRate));
}

// ---- the fall ----

void Game::startTick() {
    if (tick_) return;
    tick_ = Runtime::current().addEventListener(
        "frame",
        [this](platform::Event&) {
            frameTick();
            return false;
        },
        weak_from_this());
}

void Game::stopTick() {
    if (tick_)
        if (auto* rt = Runtime::currentOrNull()) rt->removeEventListener(tick_);
    tick_ = 0;
}

void Game::frameTick() {
    auto column = current_tiles_view;
    if (!column || !spawned_) return;
    time += 1;
    if (time >= period()) {
        time = 0;
        if (column->moveDown()) {
            if (column->checkDown() == 0) sounds::playSound("collide", sound_channels::channel::collide, true);
        } else {
            land();
            return;
        }
    }
    if (!downExpress) return;
    for (int i = 0; i < 2; ++i) {
        const bool moved = column->moveDown();
        if (moved && column->checkDown() != 0) continue;
        // Touched down now (with its knock), or already resting when dropped: it lands on the next frame
        // rather than waiting out the fall period.
        if (moved) sounds::playSound("collide", sound_channels::channel::collide, true);
        time = period();
        downExpress = false;
        break;
    }
}

void Game::hardDrop() {
    if (!columnFalls()) return;
    hideControlsHint();
    isTouch = false;
    downExpress = true;
    isChange = false;
}

board::Callbacks Game::callbacks() {
    // Only the play that started a chain hears from it: a restart or replay starts another.
    const int play = play_;
    board::Callbacks cb;
    cb.onScore = platform::guarded(weak_from_this(), [this, play](const ::board::ScoreEvent& e) {
        if (play_ == play) onScore(e);
    });
    cb.onCount = platform::guarded(weak_from_this(), [this, play](const ::board::ScoreEvent& e) {
        if (play_ == play) onCount(e.num_jewelry);
    });
    cb.onChainEnd = platform::guarded(weak_from_this(), [this, play](int depth) {
        if (play_ == play) onChainEnd(depth);
    });
    return cb;
}

void Game::land() {
    stopTick();
    isTouch = false;
    downExpress = false;
    spawned_ = false;
    auto column = current_tiles_view;
    if (!column || !board) return;
    ::board::Board& b = *board;
    std::shared_ptr<jewels::Jewel> below = column->getTilesBelow();
    const Global& g = global();
    const int bottomRow = column->row + column->m - 1;

    if (column->getClear()) {
        int c = Global::TILES_CLEAR;
        if (below) {
            c = below->value;
            if (!jewel_kind::isColour(c)) {
                c = Runtime::current().device().random().integer(1, jewel_kind::kColours);
                below->setType(c);
                b.setTypeTiles(c, below->row, below->col);
            }
            column->setClear(false);
            column->setTypeTiles(c);
        }
        b.setValue(column.get());
        b.clearByTiles2(c, bottomRow, column->col, callbacks());
        return;
    }
    if (below && jewel_kind::of(below->value).landing == jewel_kind::Landing::colourBomb) {
        const auto& bottom = column->tiles[2];
        const int c = bottom ? bottom->value : 1;
        below->setType(c);
        b.setTypeTiles(c, below->row, below->col);
        const int row = below->row, col = below->col;
        b.setValue(column.get());
        b.clearByTiles(c, row, col, callbacks());
        return;
    }
    b.setValue(column.get());
    if (bottomRow <= g.MAX_TILES_ROW) {
        complete();
        return;
    }
    b.Eat(callbacks());
}

void Game::spawn(bool clearing) {
    if (!board || !groupTilesNext || !groupTilesNext->tiles_next2) return;
    current_tiles_view = jewels::create(*board, *groupTilesNext->tiles_next2, clearing);
    groupTilesNext->newTilesNext(false);
    tiles_next1 = groupTilesNext->tiles_next1;
    tiles_next2 = groupTilesNext->tiles_next2;
    board->clearEmitter();
    isTouch = true;
    downExpress = false;
    isChange = true;
    spawned_ = true;
    ++spawns_;
    if (onSpawn) onSpawn();
    if (!global().isPause() && !tick_) {
        time = period();
        startTick();
    }
}

bool Game::setupLanding(const LandingSetup& setup) {
    if (!board || setup.col < 1 || setup.col > Global::MAX_COL) return false;
    k_ = setup.combo;
    target_ = setup.target;
    j_ = setup.cleared;
    bonus_ = !setup.values.has_value();
    if (current_tiles_view)
        for (auto& t : current_tiles_view->tiles) t = display_helpers::removeObject(t);
    auto source = std::make_shared<jewels::Preview>();
    source->arrStatus = setup.values.value_or(std::array<int, 3>{1, 1, 1});
    current_tiles_view = jewels::create(*board, *source, bonus_);
    current_tiles_view->row = 1;
    current_tiles_view->col = setup.col;
    current_tiles_view->setPosition();
    isTouch = true;
    downExpress = false;
    isChange = true;
    spawned_ = true;
    ended_ = false;
    outcome_.reset();
    showJewels();
    updateBar(false);
    if (!global().isPause()) startTick();
    return true;
}

// ---- scoring ----

void Game::onScore(const ::board::ScoreEvent& e) {
    k_ += 1;
    const int n = e.num_jewelry;
    const int points = (3 * 1 + std::max(0, n - Global::MIN_TILES_EAT) * 2) * k_;
    if (onScoreEvent) onScoreEvent(n, points, k_);
    scorePopup(points, e.x, e.y);
    timers.set(kDelayAudioEat, clock_->timers().after(150, [](platform::TimerEvent&) {
        sounds::playSound("eat", sound_channels::channel::eat, true);
    }));
}

void Game::onCount(int n) {
    j_ += n;
    showJewels();
    updateBar(true);
}

void Game::onChainEnd(int depth) {
    if (depth == 0) k_ = 0;
    if (bonus_) {
        bonus_ = false;
        complete();
        return;
    }
    if (j_ >= target_) bonus_ = true;
    spawn(bonus_);
}

// ---- the level end ----

void Game::complete() {
    if (ended_) return;
    ended_ = true;
    // The keys no longer reach the column: they wait for the result dialog.
    if (boxComplete) boxComplete->holdKeys(*this);
    timers.add(sound_channels::decreaseVolume(sound_channels::channel::music, 0.5,
                                        [] { sound_channels::stopAudio(sound_channels::channel::music); }));
    stopTick();
    detachInput();
    if (btnPause) btnPause->setEnabled(false);
    spawned_ = false;
    isTouch = false;
    const bool won = j_ >= target_;
    outcome_ = won ? LevelResult::Won : LevelResult::Lost;
    platform::trace::line(std::string("level ") + (won ? "won" : "lost"));
    if (won) {
        timers.set(kDelayShowComplete,
                   clock_->timers().after(
                       1000, [this](platform::TimerEvent&) { finishWin(); }, weak_from_this()));
    } else if (board) {
        board->newEffectGameover();
        board->runEffectGameover(platform::guarded(weak_from_this(), [this, play = play_] {
            if (play_ == play) finishLost();
        }));
    }
}

void Game::celebrate() {
    sounds::playSound("unlock_build", sound_channels::channel::effect, true);
    if (auto fx = platform::Emitter::load("data/ef_complete.json")) {
        const Application& a = application();
        fx->x = a.screenWidth / 2;
        fx->y = a.screenHeight / 2;
        group_emitter->insert(fx);
        fx->start();
    }
}

void Game::finishWin() {
    celebrate();
    if (board) board->breakAllTiles();
    timers.set(kDelayShowComplete, clock_->timers().after(
                                       1000,
                                       [this](platform::TimerEvent&) {
                                           const int world = request_.world, level = request_.level;
                                           const int stars = level_catalogue::recordWin(world, level, s_);
                                           const bool last = level_catalogue::isLastLevel(world, level);
                                           if (last) global().TotalScores += s_;
                                           if (boxComplete)
                                               boxComplete->show(LevelResult::Won, stars, s_, last);
                                           saved_state::saveDataLevel(&level_catalogue::progress());
                                       },
                                       weak_from_this()));
}

void Game::finishLost() {
    celebrate();
    timers.set(kDelayShowComplete, clock_->timers().after(
                                       1000,
                                       [this](platform::TimerEvent&) {
                                           global().TotalScores += s_;
                                           if (boxComplete)
                                               boxComplete->show(LevelResult::Lost, 0, s_, false);
                                       },
                                       weak_from_this()));
}

// ---- the dialogs' choices ----

void Game::restartLevel() {
    application().cursor.clearPress();
    stop();
    if (board) board->destroy();
    run();
}

void Game::next() {
    Global& g = global();
    J_ += j_;
    const auto pos = level_catalogue::nextLevel(request_.world, request_.level);
    if (!pos) {
        Runtime::current().scenes().open(scene_names::kLevelSelect);
        return;
    }
    g.TotalScores += s_;
    request_ = {pos->world, pos->level};
    restartLevel();
    nextBackdrop();
}

void Game::replay(LevelResult result) {
    Global& g = global();
    if (result == LevelResult::Lost) {
        J_ = 0;
        g.TotalScores = 0;
        g.scoreSubmit = {};
    } else if (level_catalogue::isLastLevel(request_.world, request_.level)) {
        g.TotalScores -= s_;
    }
    restartLevel();
}

void Game::restart() {
    if (boxPause && boxPause->isOpen()) boxPause->hide();
    restartLevel();
}

void Game::nextBackdrop() {
    backdrop::setBackground(takeFirst(bgList_, allBackgrounds()));
    backdrop::setEmitter(takeFirst(efList_, allEmitters()));
}

}  // namespace game
