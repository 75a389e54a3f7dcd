// The board lab's landing: a fresh headless runtime and application with the start-up's loads, a level
// play controller on the stage, the case's board and column put in place, and a hard drop through the
// real fall tick in virtual time.
#include "lab/land.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "autoplay/autoplay.h"
#include "app/application.h"
#include "platform/device.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"
#include "game/play_controller.h"
#include "game/board.h"

namespace lab {

namespace {

namespace fs = std::filesystem;

// Far more than the longest chain a board of 108 cells can make; a landing that has not settled by then
// is reported, never waited for.
constexpr double kSettleLimitMs = 10 * 60 * 1000;

// A documents directory of the case's own, so that what one landing saves never reaches the next.
struct TempDocs {
    fs::path path;
    TempDocs() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("gemfall-lab-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        fs::create_directories(path, ec);
    }
    ~TempDocs() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const char* outcomeName(std::optional<game::LevelResult> result) {
    if (!result) return "none";
    return *result == game::LevelResult::Won ? "win" : "gameover";
}

}  // namespace

LandResult runLanding(const LandCase& k) {
    LandResult out;
    TempDocs docs;
    platform::RuntimeOptions options;
    options.documentsDir = docs.path;
    options.seed = k.seed;
    auto rt = platform::makeHeadlessRuntime(options);
    {
        game::Application application;
        autoplay::loadForPlay();
        auto play = game::newPlayController(application, &rt->stage(), {1, 1});
        play->run();
        // The first column spawns 100 ms after run; the landing replaces it.
        for (int i = 0; i < 60 && play->spawnCount() == 0; ++i) rt->stepFrame();
        if (!play->board || play->spawnCount() == 0) {
            out.error = "the level did not start";
            return out;
        }
        autoplay::fillBoard(*play->board, k.board);
        game::PlayController::LandingSetup setup;
        setup.combo = k.combo;
        setup.target = k.target;
        setup.cleared = k.cleared;
        setup.col = k.col;
        if (!k.clearing) setup.values = k.column;
        if (!play->setupLanding(setup)) {
            out.error = "the landing could not be set up";
            return out;
        }
        play->onScoreEvent = [&out](int n, int points, int combo) {
            out.events.push_back({n, points, combo});
        };
        rt->device().random().seed(k.seed);
        // The case ends as the next column spawns: the new column may step, and even land, in that very
        // frame, and none of that belongs to this landing.
        bool settled = false;
        auto take = [&] {
            if (settled) return;
            settled = true;
            out.score = play->levelScore();
            out.cleared = play->levelJewels();
            out.board = play->board->values();
            out.bonus = play->bonusColumn();
            out.ended = outcomeName(play->outcome());
        };
        play->onSpawn = take;
        play->hardDrop();
        double until = rt->now() + kSettleLimitMs;
        while (!settled && !play->outcome() && rt->now() < until)
            rt->stepFrame();
        play->onSpawn = nullptr;
        if (!settled && !play->outcome()) {
            out.error = "the landing did not settle";
            return out;
        }
        take();
        play->stop();
        play->destroy();
        play->remove();
    }
    return out;
}

}  // namespace lab
