// Live level plays for the replay's tests and benchmarks, played as a player's would be: the start-up's
// loads, sounds and backdrop included, input through the real input queue.
#include "replay/recorded_play.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "app/application.h"
#include "autoplay/autoplay.h"
#include "game/board.h"
#include "game/jewel_kind.h"
#include "game/jewels.h"
#include "game/play_controller.h"
#include "game/saved_state.h"
#include "platform/headless_backend.h"
#include "platform/runtime.h"
#include "replay/replay_check.h"

namespace recorded_play {

namespace {

// An hour of play frames: no level play lasts that long.
constexpr int64_t kMostFrames = 60 * 60 * 60;

// A hand on the touch screen: for each new column a few taps to turn it, a drag sideways of a few cells and
// a flick down, one touch event a frame, all in the middle of the screen where the touch surface takes them.
class TouchHand {
  public:
    void frame(platform::Runtime& rt, const game::PlayController& play) {
        if (planned_.empty()) {
            if (!play.acceptsMoves || !play.isFalling() || play.spawnCount() == plannedFor_) return;
            plannedFor_ = play.spawnCount();
            plan(rt, plannedFor_);
        }
        const Touch& t = planned_.front();
        rt.input().queueTouch(t.phase, t.x, t.y);
        planned_.pop_front();
    }

  private:
    struct Touch {
        const char* phase;
        float x, y;
    };

    void plan(platform::Runtime& rt, int column) {
        const float x = rt.screenWidth() / 2, y = rt.screenHeight() / 2;
        // Far enough for one step of the column at any scale the play is shown at here.
        const float step = 100;
        for (int i = 0; i < column % 3; ++i) {
            planned_.push_back({"began", x, y});
            planned_.push_back({"ended", x, y});
        }
        const int cells = (column * 5) % 9 - 4;
        planned_.push_back({"began", x, y});
        float at = x;
        for (int i = 0; i < std::abs(cells); ++i) {
            at += cells < 0 ? -step : step;
            planned_.push_back({"moved", at, y + 3});
        }
        planned_.push_back({"ended", at, y + 3});
        planned_.push_back({"began", x, y - step / 2});
        planned_.push_back({"ended", x, y + step / 2});
    }

    std::deque<Touch> planned_;
    int plannedFor_ = -1;
};

void look(const board::Board& board, Seen& seen) {
    for (const auto& row : board.values())
        for (int value : row) {
            const jewel_kind::Kind& kind = jewel_kind::of(value);
            if (kind.wildcard) seen.wildcard = true;
            if (kind.landing == jewel_kind::Landing::colourBomb) seen.colourBomb = true;
        }
}

}  // namespace

Play record(int world, int level, uint32_t deviceSeed, Hands hands) {
    Play out;
    replay_check::ScratchFolder docs;
    platform::RuntimeOptions options;
    options.documentsDir = docs.path();
    options.seed = deviceSeed;
    std::unique_ptr<platform::Runtime> rt = platform::makeHeadlessRuntime(options);
    {
        game::Application app;
        autoplay::loadForPlay();
        app.progress = saved_state::defaultProgress();
        auto play = game::newPlayController(app, &rt->stage(), {world, level});
        play->onSpawn = [&out, p = play.get()] {
            if (p->fallingColumn && p->fallingColumn->clearing) out.seen.lightning = true;
        };
        play->run();
        autoplay::Player player;
        TouchHand touches;
        while (!play->recording().outcome && rt->frame() < kMostFrames) {
            if (hands == Hands::Keys)
                player.frame(*rt);
            else
                touches.frame(*rt, *play);
            rt->stepFrame();
            if (play->board) look(*play->board, out.seen);
        }
        player.release(*rt);
        out.recording = play->recording();
        play->stop();
        play->destroy();
        play->remove();
    }
    return out;
}

}  // namespace recorded_play
