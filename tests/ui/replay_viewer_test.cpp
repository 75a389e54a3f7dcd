// The replay viewer driven as a player drives it: real keys through the key controller, real touches and
// virtual time; what it asks of the play is recorded by the controls it was given.
#include "ui/replay_viewer.h"

#include <gtest/gtest.h>

#include "app/language.h"
#include "app/sounds.h"
#include "common/key_controller.h"
#include "platform/runtime.h"
#include "support/game_harness.h"
#include "ui/backdrop.h"
#include "ui/focus.h"

namespace {

constexpr double kPopIn = 250 + 2 * platform::Runtime::kFrameMs;
constexpr const char* kSelect = "center";
constexpr const char* kMappedBack = "buttonX";

struct ReplayViewerTest : ::testing::Test {
    testing_support::GameHarness h;
    std::vector<bool> freezes;  // every freeze and thaw
    int leaves = 0;
    std::shared_ptr<replay_viewer::Viewer> viewer;

    void SetUp() override {
        ASSERT_TRUE(sounds::loadGameSounds());
        backdrop::build();
        key_controller::installKeys(key_controller::defaultMapping());
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        openViewer();
    }
    void openViewer() {
        viewer = replay_viewer::open(h.app(), nullptr, nullptr,
                                     {.setFrozen = [this](bool f) { freezes.push_back(f); },
                                      .leave = [this] { ++leaves; }});
        h.frames(1);
    }
    void tap(const platform::DisplayObject& o) {
        const platform::Point p = focus::KeyFocus::centre(o);
        h.tap(p.x, p.y);
    }
    static replay::Recording recorded(std::optional<replay::Outcome> outcome) {
        replay::Recording r;
        r.world = 1;
        r.level = 1;
        r.outcome = outcome;
        return r;
    }
};

// TV remote alone: the speed pair steps (held at both ends), select pauses and resumes, back leaves.
TEST_F(ReplayViewerTest, KeysAloneReachEveryControl) {
    const struct {
        const char* key;
        int speed;
        bool frozen;
        int leaves;
    } steps[] = {{"right", 2, false, 0}, {"up", 4, false, 0},     {"right", 4, false, 0}, {"left", 2, false, 0},
                 {"down", 1, false, 0},  {"left", 1, false, 0},   {kSelect, 1, true, 0},  {"right", 2, true, 0},
                 {kSelect, 2, false, 0}, {kMappedBack, 2, false, 1}, {"back", 2, false, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        h.press(s.key);
        EXPECT_EQ(viewer->speed(), s.speed);
        EXPECT_EQ(h.rt().speed(), s.speed);
        EXPECT_EQ(viewer->isFrozen(), s.frozen);
        EXPECT_EQ(leaves, s.leaves);
        // What shows says the same: the button of the current speed, pause or resume.
        for (size_t i = 0; i < replay_viewer::kSpeeds.size(); ++i)
            EXPECT_EQ(viewer->btnSpeed[i]->isVisible, replay_viewer::kSpeeds[i] == s.speed);
        EXPECT_EQ(viewer->btnResume->isVisible, s.frozen);
        EXPECT_EQ(viewer->btnPause->isVisible, !s.frozen);
        EXPECT_EQ(viewer->pausedLabel->isVisible, s.frozen);
    }
    EXPECT_EQ(freezes, (std::vector<bool>{true, false}));
}

// Mouse and touch: the speed button cycles round, the pause button turns into resume, the cross leaves.
TEST_F(ReplayViewerTest, TouchesCycleTheSpeedPauseAndLeave) {
    for (int expected : {2, 4, 1, 2}) {
        tap(*viewer->btnSpeed[0]);  // all three share one place; the one showing takes the tap
        EXPECT_EQ(viewer->speed(), expected);
    }
    tap(*viewer->btnPause);
    EXPECT_TRUE(viewer->isFrozen());
    tap(*viewer->btnResume);
    EXPECT_FALSE(viewer->isFrozen());
    EXPECT_EQ(leaves, 0);
    tap(*viewer->btnBack);
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(viewer->mark->isVisible);
    EXPECT_EQ(viewer->markLabel->text(), language::get("txt_replay"));
}

// However the viewer goes, the runtime is left at 1x and the play unfrozen.
TEST_F(ReplayViewerTest, EveryWayOutLeavesTheSpeedAtOne) {
    const struct {
        const char* way;
        std::function<void(ReplayViewerTest&)> out;
        bool thawed;  // the way out also lets the play step again
    } ways[] = {
        {"close", [](ReplayViewerTest& t) { t.viewer->close(); }, true},
        {"dropped with its scene", [](ReplayViewerTest& t) { t.viewer->remove(); t.viewer.reset(); }, false},
        {"the app went to the background", [](ReplayViewerTest& t) { t.viewer->suspend(); }, false},
        {"the play ended", [](ReplayViewerTest& t) { t.viewer->showEnd(recorded(replay::Outcome{}), {}); }, false},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        if (!viewer) openViewer();
        freezes.clear();
        h.press("right");
        h.press("right");
        h.press(kSelect);
        ASSERT_EQ(h.rt().speed(), 4);
        w.out(*this);
        EXPECT_EQ(h.rt().speed(), 1);
        if (w.thawed) {
            EXPECT_EQ(freezes.back(), false);
        }
        if (viewer) {
            EXPECT_EQ(viewer->speed(), 1);
            viewer->close();
            viewer.reset();
        }
    }
}

// The end panel: the recorded outcome beside the replayed one, and a verdict that names a mismatch.
TEST_F(ReplayViewerTest, TheEndPanelComparesTheOutcomes) {
    const replay::Outcome played{.score = 1234, .won = true, .jewelsCleared = 40, .frames = 3600, .boardDigest = 77};
    replay::Outcome otherBoard = played;
    otherBoard.boardDigest = 78;
    replay::Outcome lost = played;
    lost.won = false;
    const struct {
        const char* name;
        std::optional<replay::Outcome> recordedOutcome;
        replay::Outcome replayed;
        bool match;
    } cases[] = {{"the same", played, played, true},
                 {"another final board, same score", played, otherBoard, false},
                 {"lost where it was won", played, lost, false},
                 {"no recorded outcome", std::nullopt, played, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!viewer) openViewer();
        viewer->showEnd(recorded(c.recordedOutcome), c.replayed);
        h.advance(kPopIn);
        replay_viewer::EndPanel& panel = *viewer->endPanel;
        ASSERT_TRUE(panel.isShown());
        EXPECT_EQ(panel.isMatch(), c.match);
        EXPECT_EQ(panel.verdict->text(), language::get(c.match ? "txt_replay_match" : "txt_replay_mismatch"));
        EXPECT_EQ(panel.scoreText[1]->text(), "01234");
        EXPECT_EQ(panel.jewelsText[1]->text(), "00040");
        // Won shows its stars, lost says so.
        EXPECT_EQ(panel.starsPicture[1]->isVisible, c.replayed.won);
        if (!c.replayed.won) {
            EXPECT_EQ(panel.resultText[1]->text(), language::get("txt_gameover"));
        }
        EXPECT_EQ(panel.scoreText[0]->text(), c.recordedOutcome ? "01234" : "-");
        // The buttons beneath have gone, and the panel holds the keys: the speed keys no longer reach them.
        EXPECT_FALSE(viewer->btnSpeed[0]->isVisible);
        h.press("right");
        EXPECT_EQ(viewer->speed(), 1);
        EXPECT_EQ(leaves, 0);
        // Its OK leaves: the first select shows the cursor on it, the second presses it.
        h.press(kSelect);
        h.press(kSelect);
        h.advance(100);
        EXPECT_EQ(leaves, 1);
        leaves = 0;
        viewer->close();
        viewer.reset();
    }
}

// Either back key on the end panel leaves as its OK does.
TEST_F(ReplayViewerTest, BackOnTheEndPanelLeaves) {
    for (const char* back : {"back", kMappedBack}) {
        SCOPED_TRACE(back);
        if (!viewer) openViewer();
        viewer->showEnd(recorded(replay::Outcome{}), {});
        h.advance(kPopIn);
        h.press(back);
        h.advance(100);
        EXPECT_EQ(leaves, 1);
        leaves = 0;
        viewer->close();
        viewer.reset();
    }
}

}  // namespace
