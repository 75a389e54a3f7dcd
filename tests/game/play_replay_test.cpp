// Recorded plays watched again: a level played live by keys, the space drop and touches, with pauses at
// odd moments, and then watched from its recording at any frame pacing reaches the identical outcome and
// board; a changed seed, input or level does not; and watching leaves the player's records alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "autoplay/autoplay.h"
#include "game/jewel_kind.h"
#include "game/level_catalogue.h"
#include "game/play_fixture.h"
#include "game/replay.h"
#include "game/replay_store.h"

namespace {

using testing_support::kKeyBack;
using testing_support::Rows;

// What one runtime frame of a live play does before it is stepped.
using Driver = std::function<void(testing_support::PlayFixture&)>;

// The greedy player at the mapped keys: short presses of the arrows, down and select.
Driver greedyKeys() {
    auto player = std::make_shared<autoplay::Player>();
    return [player](testing_support::PlayFixture& f) { player->frame(f.h.rt()); };
}

// While a column takes moves, `act` is called with the frames since it spawned and the spawn count.
Driver eachColumn(std::function<void(platform::Input& input, int frame, int spawn)> act) {
    struct State {
        int spawn = -1, frame = 0;
    };
    auto state = std::make_shared<State>();
    return [state, act](testing_support::PlayFixture& f) {
        auto& g = *f.g;
        if (!g.isFalling() || !g.acceptsMoves) return;
        if (g.spawnCount() != state->spawn) state->spawn = g.spawnCount(), state->frame = 0;
        act(f.h.rt().input(), state->frame++, state->spawn);
    };
}

// Holds an arrow long enough for its repeat, turns with up, then drops with the space bar; a different
// way for each column.
Driver heldKeysAndSpace() {
    return eachColumn([](platform::Input& input, int k, int spawn) {
        const char* arrow = spawn % 2 ? "left" : "right";
        const int hold = 19 + (spawn * 5) % 12;  // past the repeat's delay, by a varying number of repeats
        if (k == 0) input.queueKey(arrow, "down");
        if (k == hold) input.queueKey(arrow, "up");
        if (k == hold + 1 && spawn % 3) input.queueKey("up", "down");
        if (k == hold + 2 && spawn % 3) input.queueKey("up", "up");
        if (k == hold + 4) input.queueKey("space", "down");
        if (k == hold + 5) input.queueKey("space", "up");
    });
}

// Touches: a tap turns, a slow drag moves sideways, a slow drag down steps, a flick drops.
Driver touches() {
    return eachColumn([](platform::Input& input, int k, int spawn) {
        constexpr float x = 690, y = 500;
        const float side = static_cast<float>((spawn * 7) % 9 - 4) * 75;
        if (k == 0) input.queueTouch("began", x, y);
        if (k == 2) input.queueTouch("ended", x + 3, y - 2);  // a tap
        if (k == 4) input.queueTouch("began", x, y);
        if (k >= 5 && k < 15) input.queueTouch("moved", x + side * static_cast<float>(k - 4) / 10, y);
        if (k == 15) input.queueTouch("ended", x + side, y);
        if (k == 17) input.queueTouch("began", x, y);
        if (k >= 18 && k < 38) input.queueTouch("moved", x, y + static_cast<float>(k - 17) * 5);
        if (k == 38) input.queueTouch("ended", x, y + 100);
        if (k == 40) input.queueTouch("began", x, y);
        if (k == 42) input.queueTouch("moved", x, y + 60);
        if (k == 44) input.queueTouch("ended", x, y + 120);  // a flick
    });
}

// Pauses with the back key, and resumes with it from the pause dialog, at chosen moments of the play.
// `pauses` counts them.
Driver withPauses(Driver drive, std::function<bool(const game::PlayController&)> when,
                  std::shared_ptr<int> pauses) {
    struct State {
        int sincePress = -1;  // frames since the pausing press; none between pauses
        int cooldown = 0;
    };
    auto state = std::make_shared<State>();
    return [drive, when, state, pauses](testing_support::PlayFixture& f) {
        auto& input = f.h.rt().input();
        if (state->sincePress >= 0) {
            const int k = ++state->sincePress;
            if (k == 1) input.queueKey(kKeyBack, "up");  // the release pauses
            if (k == 2 && f.g->pauseDialog->isOpen()) ++*pauses;
            if (k == 48) input.queueKey(kKeyBack, "down");
            if (k == 49) {
                input.queueKey(kKeyBack, "up");
                state->sincePress = -1;
                state->cooldown = 60;
            }
            return;
        }
        if (state->cooldown > 0) --state->cooldown;
        drive(f);
        if (state->cooldown == 0 && !f.g->outcome() && when(*f.g)) {
            input.queueKey(kKeyBack, "down");
            state->sincePress = 0;
        }
    };
}

bool inAChain(const game::PlayController& g) {
    return !g.isFalling() && g.spawnCount() > 2 && g.spawnCount() % 3 == 0;
}
// Two columns away from where it spawned, a column held sideways is moving by the key's repeat.
bool inARepeat(const game::PlayController& g) {
    return g.isFalling() && g.timers.get("keyRepeat").isActive() && std::abs(g.fallingColumn->col - 5) >= 2;
}

// Every file of the documents folder and what it holds.
std::map<std::string, std::string> documents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        out[entry.path().lexically_relative(dir).string()] = text.str();
    }
    return out;
}

struct PlayReplayTest : ::testing::Test, testing_support::PlayFixture {
    Rows liveBoard;

    // Plays (world, level) live until the result would show, the driver at the controls before every
    // frame; the play must end within `maxFrames`. `restartAfter` frames into a first play, the pause
    // dialog's restart begins the play that counts.
    replay::Recording playLive(int world, int level, const Driver& drive, int maxFrames = 60000,
                               int restartAfter = 0) {
        start(world, level);
        if (restartAfter > 0) {
            for (int i = 0; i < restartAfter; ++i) {
                drive(*this);
                h.frames(1);
            }
            g->restart();
        }
        for (int i = 0; i < maxFrames && !g->recording().outcome; ++i) {
            drive(*this);
            h.frames(1);
        }
        EXPECT_TRUE(g->recording().outcome) << "the live play did not end";
        liveBoard = boardRows();
        return g->recording();
    }

    // Watches the recording on the same controller, the runtime stepping the frames of `pacing` in turn,
    // or advancing by whole frames of real time at `speed`; none when the play refused it.
    std::optional<replay::Recording> watch(const replay::Recording& recording, std::vector<int> pacing = {1},
                                           int speed = 1, Rows* board = nullptr) {
        std::optional<replay::Recording> replayed;
        g->onWatchEnded = [&](const replay::Recording& r) {
            replayed = r;
            if (board) *board = boardRows();
        };
        if (!g->watch(std::make_shared<const replay::Recording>(recording))) return std::nullopt;
        h.rt().setSpeed(speed);
        for (size_t i = 0; !replayed && i < 200000; ++i) {
            if (speed == 1)
                h.frames(pacing[i % pacing.size()]);
            else
                h.advance(platform::Runtime::kFrameMs);
        }
        h.rt().setSpeed(1);
        g->onWatchEnded = nullptr;
        EXPECT_TRUE(replayed) << "the watched play did not end";
        return replayed;
    }
};

TEST_F(PlayReplayTest, ALivePlayWatchedAtAnyPacingReachesTheSameOutcomeAndBoard) {
    auto pauses = std::make_shared<int>(0);
    const struct {
        const char* name;
        int world, level;
        std::function<Driver()> driver;
        int restartAfter = 0;
    } cases[] = {
        {"greedy keys, after a restart", 1, 1, greedyKeys, 700},
        {"greedy keys, a won level and its clearing column", 1, 1, greedyKeys},
        {"greedy keys in the second world", 2, 3, greedyKeys},
        {"held keys and the space drop", 1, 2, heldKeysAndSpace},
        {"touches", 1, 4, touches},
        {"held keys, paused during repeats", 1, 2, [&] { return withPauses(heldKeysAndSpace(), inARepeat, pauses); }},
        {"greedy keys, paused during chains", 1, 1, [&] { return withPauses(greedyKeys(), inAChain, pauses); }},
        {"touches, paused during chains", 1, 4, [&] { return withPauses(touches(), inAChain, pauses); }},
    };
    const struct {
        std::vector<int> pacing;
        int speed;
        std::pair<int, int> window{1280, 720};
    } pacings[] = {{{1}, 1},        {{2}, 1}, {{3}, 1}, {{1, 3, 2, 1, 4, 1}, 1},
                   {{1}, 2},        {{1}, 4}, {{1}, 1, {720, 1280}}, {{2}, 1, {2520, 1080}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *pauses = 0;
        const replay::Recording live = playLive(c.world, c.level, c.driver(), 60000, c.restartAfter);
        if (std::string(c.name).find("paused") != std::string::npos) {
            EXPECT_GT(*pauses, 1);
        }
        ASSERT_TRUE(live.outcome);
        EXPECT_FALSE(live.inputs.empty());
        for (const auto& p : pacings) {
            SCOPED_TRACE("pacing " + std::to_string(p.pacing.size()) + " steps from " +
                         std::to_string(p.pacing[0]) + ", speed " + std::to_string(p.speed) + ", window " +
                         std::to_string(p.window.first) + " x " + std::to_string(p.window.second));
            h.rt().setWindowPixelSize(p.window.first, p.window.second);
            Rows board;
            const auto replayed = watch(live, p.pacing, p.speed, &board);
            ASSERT_TRUE(replayed);
            EXPECT_EQ(replayed->outcome, live.outcome);
            EXPECT_EQ(replayed->inputs, live.inputs);
            EXPECT_EQ(replayed->seed, live.seed);
            EXPECT_EQ(board, liveBoard);
            h.rt().setWindowPixelSize(1280, 720);
        }
        g->stop();
        g->destroy();
        g->remove();
        g = nullptr;
    }
}

// The first and last level of every world, autoplayed, replay to the same end; between them the plays
// make wildcards and colour bombs, and win with the clearing column's lightning.
TEST_F(PlayReplayTest, EveryWorldsLevelsAutoplayedReplayTheSame) {
    bool wildcard = false, colourBomb = false, lightning = false;
    const Driver greedy = greedyKeys();
    const Driver noteSpecials = [&](testing_support::PlayFixture& f) {
        greedy(f);
        for (const auto& row : f.board().values())
            for (int value : row) {
                wildcard = wildcard || jewel_kind::of(value).wildcard;
                colourBomb = colourBomb || jewel_kind::of(value).landing == jewel_kind::Landing::colourBomb;
            }
    };
    const auto& worlds = level_catalogue::worlds();
    for (size_t w = 0; w < worlds.size(); ++w)
        for (const int level : {1, static_cast<int>(worlds[w].levels.size())}) {
            SCOPED_TRACE("world " + std::to_string(w + 1) + " level " + std::to_string(level));
            const replay::Recording live = playLive(static_cast<int>(w + 1), level, noteSpecials);
            ASSERT_TRUE(live.outcome);
            lightning = lightning || live.outcome->won;
            Rows board;
            const auto replayed = watch(live, {1, 2, 1, 3}, 1, &board);
            ASSERT_TRUE(replayed);
            EXPECT_EQ(replayed->outcome, live.outcome);
            EXPECT_EQ(board, liveBoard);
            g->stop();
            g->destroy();
            g->remove();
            g = nullptr;
        }
    EXPECT_TRUE(wildcard);
    EXPECT_TRUE(colourBomb);
    EXPECT_TRUE(lightning);
}

// A live play that ends is kept, newest first and as its level's best, and the kept file watches to the
// same end.
TEST_F(PlayReplayTest, AnEndedPlayIsKeptAndItsKeptFileWatchesTheSame) {
    const struct {
        const char* name;
        std::function<Driver()> driver;
    } cases[] = {{"keys", greedyKeys}, {"touches", touches}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const replay::Recording live = playLive(1, 1, c.driver());
        ASSERT_TRUE(live.outcome);
        const std::vector<replay::Recording> kept = replay_store::recent();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.front(), live);
        ASSERT_TRUE(replay_store::best(1, 1));
        const auto replayed = watch(kept.front());
        ASSERT_TRUE(replayed);
        EXPECT_EQ(replayed->outcome, live.outcome);
        EXPECT_EQ(replay_store::recent().size(), kept.size()) << "watching keeps nothing";
        g->stop();
        g->destroy();
        g->remove();
        g = nullptr;
    }
}

TEST_F(PlayReplayTest, AChangedSeedInputOrLevelChangesTheOutcomeOrIsRefused) {
    const replay::Recording live = playLive(1, 1, greedyKeys());
    ASSERT_TRUE(live.outcome);
    ASSERT_TRUE(live.outcome->won);
    ASSERT_GT(live.inputs.size(), 20u);
    auto changed = [&](std::function<void(replay::Recording&)> change) {
        replay::Recording r = live;
        change(r);
        return r;
    };
    const struct {
        const char* name;
        replay::Recording recording;
        bool refused;
    } cases[] = {
        {"another seed", changed([](replay::Recording& r) { r.seed += 1; }), false},
        {"one key the other way", changed([](replay::Recording& r) {
             for (auto& in : r.inputs)
                 if (in.kind == replay::InputKind::KeyDown && in.key == replay::Key::Left) {
                     in.key = replay::Key::Right;
                     break;
                 }
         }),
         false},
        {"one turn left out", changed([](replay::Recording& r) {
             for (size_t i = r.inputs.size() / 2; i < r.inputs.size(); ++i)
                 if (r.inputs[i].kind == replay::InputKind::KeyDown && r.inputs[i].key == replay::Key::Select) {
                     r.inputs.erase(r.inputs.begin() + static_cast<std::ptrdiff_t>(i));
                     break;
                 }
         }),
         false},
        // Level 17 wants three times the jewels: the clearing column comes much later.
        {"another level", changed([](replay::Recording& r) { r.level = 17; }), false},
        {"a level the catalogue lacks", changed([](replay::Recording& r) { r.world = 99; }), true},
        {"another rules version", changed([](replay::Recording& r) { r.rulesVersion += 1; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replayed = watch(c.recording);
        if (c.refused) {
            EXPECT_FALSE(replayed);
            continue;
        }
        ASSERT_TRUE(replayed);
        EXPECT_NE(replayed->outcome, live.outcome);
    }
}

TEST_F(PlayReplayTest, WatchingSavesNothingAndOpensNoResult) {
    const replay::Recording live = playLive(1, 1, greedyKeys());
    ASSERT_TRUE(live.outcome);
    ASSERT_TRUE(waitForResult());
    g->resultDialog->hide();
    h.advance(1000);
    const auto files = documents(h.docs());
    const int64_t total = h.app().scores.total();
    const auto lastStarted = h.app().lastStarted;
    auto same = [](const level_catalogue::PlayPosition& a, const level_catalogue::PlayPosition& b) {
        return a.world == b.world && a.level == b.level;
    };
    const std::string progress = level_catalogue::toJson(level_catalogue::progress()).dump();

    bool resultShown = false;
    std::optional<replay::Recording> replayed;
    g->onWatchEnded = [&](const replay::Recording& r) { replayed = r; };
    ASSERT_TRUE(g->watch(std::make_shared<const replay::Recording>(live)));
    EXPECT_TRUE(g->isWatching());
    for (int i = 0; i < 200000 && !replayed; ++i) {
        h.frames(1);
        resultShown = resultShown || g->resultDialog->isOpen() || g->pauseDialog->isOpen();
        // Live input does not reach a watched play.
        if (i % 50 == 7) h.rt().input().queueKey("left", "down");
        if (i % 50 == 8) h.rt().input().queueKey("left", "up");
    }
    g->onWatchEnded = nullptr;
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->outcome, live.outcome);
    h.advance(5000);
    EXPECT_FALSE(resultShown || g->resultDialog->isOpen());
    EXPECT_EQ(documents(h.docs()), files);
    EXPECT_EQ(h.app().scores.total(), total);
    EXPECT_TRUE(same(h.app().lastStarted, lastStarted));
    EXPECT_EQ(level_catalogue::toJson(level_catalogue::progress()).dump(), progress);
}

// The viewer's freeze stops the play where it is, however long, and the play goes on unchanged after it.
TEST_F(PlayReplayTest, FreezingAWatchedPlayHoldsItAndChangesNothing) {
    const replay::Recording live = playLive(1, 3, touches());
    ASSERT_TRUE(live.outcome);
    std::optional<replay::Recording> replayed;
    g->onWatchEnded = [&](const replay::Recording& r) { replayed = r; };
    ASSERT_TRUE(g->watch(std::make_shared<const replay::Recording>(live)));
    for (int i = 0; i < 200000 && !replayed; ++i) {
        h.frames(1);
        if (i % 400 == 100) {
            g->setFrozen(true);
            const uint32_t frame = g->playFrame();
            const Rows board = boardRows();
            h.advance(3000);
            EXPECT_EQ(g->playFrame(), frame);
            EXPECT_EQ(boardRows(), board);
            g->setFrozen(false);
        }
    }
    g->onWatchEnded = nullptr;
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->outcome, live.outcome);
}

}  // namespace
