// The level play controller on the real board: fall speed, the landing decision, combo scoring, the level
// end with its stars and records, and the running total through next, replay and restart.
#include "game/play_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/sprite.h"
#include "app/startup.h"
#include "game/level_catalogue.h"
#include "game/play_fixture.h"
#include "game/replay_file.h"
#include "game/score_ledger.h"
#include "screens/level_select.h"

namespace {

using game::LevelResult;
using testing_support::Rows;
using game::LevelResult;

const Rows kEmpty(12, ".........");

// The plays the total would be sent with; none without a bundle.
std::vector<replay::Recording> playsOf(const score_ledger::ScoreLedger& scores) {
    const std::optional<std::string> bundle = scores.playsBundle();
    return bundle ? replay_file::decodeBundle(*bundle).value_or(std::vector<replay::Recording>{})
                  : std::vector<replay::Recording>{};
}

Rows withBottom(const std::string& row12, const std::string& row11 = ".........") {
    Rows r = kEmpty;
    r[10] = row11;
    r[11] = row12;
    return r;
}

struct PlayControllerTest : ::testing::Test, testing_support::PlayFixture {
    std::vector<std::array<int, 3>> events;  // jewelCount, points, combo
    void startLevel(int world = 1, int level = 1) {
        start(world, level);
        g->onScoreEvent = [this](int n, int p, int k) { events.push_back({n, p, k}); };
    }
    // Hard-drops the column and runs frames until it has landed; false if it never did.
    bool dropUntilLanded() {
        g->hardDrop();
        for (int i = 0; i < 60 && g->isFalling(); ++i) h.frames(1);
        return !g->isFalling();
    }
    nlohmann::json progressFile() {
        std::ifstream in(h.docs() / "data_level.sys");
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }
    // Wins the current level with the bonus column on an empty board; its one clear of 3 jewels scores
    // 3 x (combo + 1).
    void winWith(int combo) {
        setBoard(kEmpty);
        land(std::nullopt, 5, g->target(), g->target(), combo);
        ASSERT_EQ(g->outcome(), LevelResult::Won);
        ASSERT_TRUE(waitForResult());
    }
    // A choice on the result dialog: its callback comes once the dialog has closed.
    void choose(std::function<void()> fn) {
        g->resultDialog->hide(std::move(fn));
        h.advance(300);
    }
};

TEST(PlayControllerSpeed, FallsFromAlmostOneSecondToThreeTenths) {
    const struct {
        int id, total;
        double speed;
    } cases[] = {{1, 128, 0.9945}, {64, 128, 0.65}, {128, 128, 0.3}, {1, 1, 0.3}, {127, 128, 0.3055}};
    for (const auto& c : cases)
        EXPECT_NEAR(game::secondsPerRowFor(c.id, c.total), c.speed, 1e-4) << c.id << "/" << c.total;
}

TEST_F(PlayControllerTest, TheFirstAndLastLevelsOfTheCatalogueFallAtTheirSpeeds) {
    const auto& worlds = level_catalogue::worlds();
    const int lastWorld = static_cast<int>(worlds.size());
    const int lastLevel = static_cast<int>(worlds.back().levels.size());
    startLevel(1, 1);
    EXPECT_NEAR(g->secondsPerRow, 0.9945, 1e-4);
    EXPECT_EQ(g->period(), 59);
    EXPECT_EQ(g->target(), 40);
    g->stop();
    g->destroy();
    g->remove();
    startLevel(lastWorld, lastLevel);
    EXPECT_NEAR(g->secondsPerRow, 0.3, 1e-9);
    EXPECT_EQ(g->period(), 18);
    EXPECT_EQ(g->target(), 225);
}

// Play keeps its shape in every window, built there or resized to it: a jewel, the board and the score
// panel each cover on screen as many pixels across, for their height, as their art does.
TEST_F(PlayControllerTest, PlayKeepsItsProportionsAtEveryWindowShape) {
    startup::listenToThePlatform(h.rt());
    const struct {
        const char* name;
        int w, h;
    } shapes[] = {{"4:3", 1024, 768}, {"16:10", 1280, 800}, {"21:9", 2520, 1080}, {"portrait", 720, 1280}};
    auto pixelRatio = [&](const platform::DisplayObject& o) {
        const platform::Bounds b = o.screenBounds();
        return ((b.xMax - b.xMin) / h.rt().unitsPerPixelX()) / ((b.yMax - b.yMin) / h.rt().unitsPerPixelY());
    };
    startLevel();
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        h.rt().setWindowPixelSize(shape.w, shape.h);
        for (const char* how : {"resized", "built"}) {
            SCOPED_TRACE(how);
            if (how == std::string("built")) {
                g->stop();
                g->destroy();
                g->remove();
                startLevel();
            }
            EXPECT_NEAR(pixelRatio(*g->fallingColumn->jewels[2]), 1, 0.01) << "a jewel";
            EXPECT_NEAR(pixelRatio(*g->boardFrame), 708.0 / 684, 0.01) << "the board";
            EXPECT_NEAR(pixelRatio(*g->scorePanel->child(0)), 290.0 / 73, 0.01) << "the score panel";
        }
    }
}

// The three panels' frames carry no words: each says what its number counts, left of the number.
TEST_F(PlayControllerTest, EachPanelNamesItsNumber) {
    startLevel();
    const struct {
        std::shared_ptr<platform::Group> panel;
        std::shared_ptr<bitmap_text::Text> number;
        const char* caption;
    } panels[] = {{g->scorePanel, g->scoreText, "SCORE"},
                  {g->jewelPanel, g->jewelText, "JEWELS"},
                  {g->levelPanel, g->levelText, "LEVEL"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.caption);
        std::shared_ptr<bitmap_text::Text> caption;
        for (const auto& child : p.panel->children())
            if (auto t = std::dynamic_pointer_cast<bitmap_text::Text>(child); t && t->text() == p.caption)
                caption = t;
        ASSERT_TRUE(caption);
        const platform::Bounds frame = p.panel->child(0)->screenBounds(), words = caption->screenBounds(),
                               digits = p.number->screenBounds();
        EXPECT_GE(words.xMin, frame.xMin);
        EXPECT_LT(words.xMax, digits.xMin);
        EXPECT_LE(digits.xMax, frame.xMax);
    }
}

TEST_F(PlayControllerTest, TheComboCarriesAcrossLandingsThatClearAndDropsWhenOneDoesNot) {
    startLevel();
    setBoard(withBottom("22......."));
    land(std::array{4, 5, 4}, 9);  // clears nothing
    EXPECT_EQ(g->combo(), 0);
    EXPECT_TRUE(events.empty());
    land(std::array{4, 5, 2}, 3);  // completes the row of 2s
    land(std::array{1, 1, 1}, 6);  // a vertical line on its own
    EXPECT_EQ(events, (std::vector<std::array<int, 3>>{{3, 3, 1}, {3, 6, 2}}));
    EXPECT_EQ(g->combo(), 2);
    land(std::array{2, 3, 2}, 8);  // nothing again: the combo starts over
    EXPECT_EQ(g->combo(), 0);

    h.advance(2000);  // the pop-ups fly home and add their points
    EXPECT_EQ(g->levelScore(), 9);
    EXPECT_EQ(g->levelJewels(), 6);
    EXPECT_EQ(g->scoreText->text(), "00009");
    EXPECT_EQ(g->jewelText->text(), "00006");
    EXPECT_FLOAT_EQ(g->barFillMask->maskOffsetY, 324 - 324 * 6 / 1000.f);
    EXPECT_FALSE(g->outcome());
}

TEST_F(PlayControllerTest, AColumnLandingInTheEntryRowsEndsTheLevelEvenWithALine) {
    startLevel();
    Rows rows = kEmpty;
    for (int r = 4; r <= 12; ++r) rows[static_cast<size_t>(r - 1)][4] = r % 2 ? '2' : '3';
    setBoard(rows);
    land(std::array{1, 1, 1}, 5);
    EXPECT_EQ(g->outcome(), LevelResult::Lost);
    EXPECT_TRUE(key_controller::isDialogShown());
    EXPECT_FALSE(g->pauseButton->isEnabled());
    EXPECT_TRUE(events.empty()) << "the line in the entry rows is never cleared";
    ASSERT_TRUE(waitForResult(20000));
    EXPECT_EQ(g->resultDialog->resultType(), game::LevelResult::Lost);
    EXPECT_EQ(g->resultDialog->resultStars(), 0);
    EXPECT_FALSE(std::filesystem::exists(h.docs() / "data_level.sys")) << "a game over saves nothing";
    EXPECT_EQ(h.app().progress[0].level[1].isActive, false);
}

TEST_F(PlayControllerTest, TheBonusColumnOnAnEmptyFloorClearsOnlyItselfAndWins) {
    startLevel();
    setBoard(withBottom("12.34...."));
    land(std::nullopt, 7, 40, 40);
    EXPECT_EQ(g->outcome(), LevelResult::Won);
    EXPECT_EQ(boardRows(), withBottom("12.34...."));
    EXPECT_EQ(events, (std::vector<std::array<int, 3>>{{3, 3, 1}}));
    EXPECT_EQ(g->levelJewels(), 43);
}

TEST_F(PlayControllerTest, TheBonusColumnOnAColourBombStrikesOneColour) {
    startLevel();
    setBoard(withBottom("1.2.7.3.4", "5........"));
    land(std::nullopt, 5, 40, 40);
    EXPECT_EQ(g->outcome(), LevelResult::Won);
    const Rows after = boardRows();
    std::multiset<char> left;
    for (const auto& row : after)
        for (char c : row)
            if (c != '.') left.insert(c);
    EXPECT_EQ(left.size(), 4u) << "the bomb, the column and one of the five colours are gone";
    EXPECT_EQ(std::set<char>(left.begin(), left.end()).size(), 4u);
    for (char c : left) EXPECT_TRUE(c >= '1' && c <= '5');
    EXPECT_EQ(after[11][4], '.');
}

TEST_F(PlayControllerTest, AColumnLandingOnAColourBombClearsItsBottomColour) {
    startLevel();
    setBoard(withBottom("3.1.7.3.2"));
    land(std::array{1, 3, 3}, 5);
    EXPECT_EQ(events, (std::vector<std::array<int, 3>>{{5, 7, 1}}));
    EXPECT_EQ(boardRows(), withBottom("..1.1...2"));
    EXPECT_FALSE(g->outcome());
    EXPECT_TRUE(g->isFalling());
}

TEST_F(PlayControllerTest, PausingInTheMiddleOfAChainLetsItFinishAfterResume) {
    startLevel();
    setBoard(withBottom("22......."));
    game::PlayController::LandingSetup s;
    s.target = 1000;
    s.values = std::array{4, 5, 2};
    s.col = 3;
    ASSERT_TRUE(g->setupLanding(s));
    ASSERT_TRUE(dropUntilLanded());
    h.advance(100);  // the line blinks
    const int spawns = g->spawnCount();
    g->pause();
    EXPECT_TRUE(key_controller::isPlayPaused());
    EXPECT_TRUE(g->pauseDialog->isOpen());
    EXPECT_FALSE(g->isTicking());
    h.advance(5000);
    if (g->isFalling()) {  // a column spawned under the dialog waits for the resume
        const int row = column().row;
        h.advance(2000);
        EXPECT_EQ(column().row, row);
    }
    g->resume();
    EXPECT_FALSE(key_controller::isPlayPaused());
    for (int i = 0; i < 100 && g->spawnCount() == spawns; ++i) h.advance(50);
    ASSERT_EQ(g->spawnCount(), spawns + 1);
    EXPECT_EQ(events, (std::vector<std::array<int, 3>>{{3, 3, 1}}));
    EXPECT_EQ(boardRows(), withBottom("..5......", "..4......"));
    const int row = column().row;
    h.advance(1100);
    EXPECT_GT(column().row, row) << "the next column falls";
}

// Everything of the play that could move: each object under the board, the preview and the pop-up layer
// (place, opacity, extent, a sprite's sequence and frame), and the play's counts.
std::string playState(const game::PlayController& g) {
    std::ostringstream out;
    std::function<void(const platform::DisplayObject&)> walk = [&](const platform::DisplayObject& o) {
        const platform::Bounds b = o.localBounds();
        out << o.x << ',' << o.y << ',' << o.alpha << ',' << b.xMin << ',' << b.yMin << ',' << b.xMax << ','
            << b.yMax;
        if (const auto* s = dynamic_cast<const platform::Sprite*>(&o))
            out << ',' << s->sequence() << s->frame();
        if (const auto* group = dynamic_cast<const platform::Group*>(&o)) {
            out << '[';
            for (size_t i = 0; i < group->childCount(); ++i) walk(*group->child(i));
            out << ']';
        }
        out << ';';
    };
    walk(*g.board);
    walk(*g.previewWindow);
    walk(*g.effectLayer);
    out << " score " << g.levelScore() << " jewels " << g.levelJewels() << " combo " << g.combo()
        << " spawns " << g.spawnCount();
    return out.str();
}

// Pausing with the mapped back key anywhere in a chain, the bonus column's lightning clear included,
// freezes the whole play: the chain must not go on behind the pause dialog and end the level there.
TEST_F(PlayControllerTest, PauseFreezesAChainAndTheLevelEndsOnlyAfterTheResume) {
    const struct {
        const char* chain;
        double pauseAfterMs;  // after the landing
    } cases[] = {
        {"bonus", 100}, {"bonus", 700}, {"bonus", 1500}, {"bonus", 2450},
        {"line", 100},  {"line", 700},  {"line", 1400},  {"line", 1620},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chain) + " chain paused " + std::to_string(int(c.pauseAfterMs)) +
                     " ms in");
        const bool bonus = std::string(c.chain) == "bonus";
        h.app().progress = saved_state::defaultProgress();
        startLevel();
        game::PlayController::LandingSetup s;
        if (bonus) {
            // The column strikes the three 3s of the floor and itself: six bolts.
            setBoard(withBottom("3.1.3.2.3"));
            s.target = 3;
            s.cleared = 3;
        } else {
            setBoard(withBottom("22......."));  // one line; its three jewels reach the target
            s.target = 3;
            s.values = std::array{4, 5, 2};
            s.col = 3;
        }
        ASSERT_TRUE(g->setupLanding(s));
        ASSERT_TRUE(dropUntilLanded());
        const int spawns = g->spawnCount();
        h.advance(c.pauseAfterMs);

        h.press(testing_support::kKeyBack);
        ASSERT_TRUE(g->pauseDialog->isOpen());
        const std::string frozen = playState(*g);
        h.advance(10000);
        EXPECT_EQ(playState(*g), frozen) << "something of the play moved behind the pause dialog";
        EXPECT_FALSE(g->outcome());
        EXPECT_FALSE(g->resultDialog->isOpen());

        h.press(testing_support::kKeyBack);  // the pause dialog's back key resumes
        ASSERT_FALSE(key_controller::isPlayPaused());
        if (!bonus) {
            for (int i = 0; i < 100 && g->spawnCount() == spawns; ++i) h.advance(50);
            ASSERT_EQ(g->spawnCount(), spawns + 1) << "the chain ends after the resume";
            ASSERT_TRUE(g->bonusColumn()) << "the target is reached: the bonus column falls";
            g->hardDrop();
        }
        ASSERT_TRUE(waitForResult(20000));
        EXPECT_EQ(g->outcome(), LevelResult::Won);
        EXPECT_FALSE(g->pauseDialog->isOpen());

        // The result dialog answers the keys: arrows bring its cursor across to "next", select takes it.
        h.advance(2000);
        for (int i = 0; i < 3; ++i) h.press("right");
        h.press(testing_support::kKeySelect);
        h.advance(500);
        EXPECT_FALSE(g->resultDialog->isOpen());
        EXPECT_EQ(*h.app().lastStarted.level, 2) << "next did not start level 2";
        g->stop();
        g->destroy();
        g->remove();
        g = nullptr;
    }
}

TEST_F(PlayControllerTest, StarsAndRecordsOfAWinFollowTheExactThresholds) {
    // The bonus clear scores 3 x (combo + 1): 66, 69, 135, 138, 174, 177 around level 1's thresholds.
    const struct {
        int combo;
        int stars;
    } cases[] = {{21, 0}, {22, 1}, {44, 1}, {45, 2}, {57, 2}, {58, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("combo " + std::to_string(c.combo));
        h.app().progress = saved_state::defaultProgress();
        startLevel();
        winWith(c.combo);
        const int64_t score = 3 * (c.combo + 1);
        EXPECT_EQ(g->levelScore(), score);
        EXPECT_EQ(g->resultDialog->resultType(), game::LevelResult::Won);
        EXPECT_EQ(g->resultDialog->resultStars(), c.stars);
        const nlohmann::json saved = progressFile();
        EXPECT_EQ(saved, level_catalogue::toJson(h.app().progress))
            << "the progress is saved with the result";
        EXPECT_EQ(saved[0]["level"][0]["star"], c.stars);
        EXPECT_EQ(saved[0]["level"][0]["score"], score);
        EXPECT_EQ(saved[0]["level"][1]["isActive"], true);
        EXPECT_EQ(h.app().scores.total(), 0);
        g->stop();
        g->destroy();
        g->remove();
        g = nullptr;
    }
}

TEST_F(PlayControllerTest, TheRunningTotalThroughNextReplayAndRestart) {
    startLevel();
    winWith(22);  // 69 points, 43 jewels
    choose([&] { g->replay(game::LevelResult::Won); });
    EXPECT_EQ(h.app().scores.total(), 0) << "a won level replayed adds nothing";
    EXPECT_EQ(g->carriedJewels(), 0);
    EXPECT_EQ(*h.app().lastStarted.level, 1);

    EXPECT_FALSE(h.app().scores.playsBundle()) << "nor keeps its play";

    winWith(10);  // 33 points: the record of 69 and its star stay
    EXPECT_EQ(h.app().progress[0].level[0].score, 69);
    EXPECT_EQ(h.app().progress[0].level[0].star, 1);
    const replay::Recording won = g->recording();
    choose([&] { g->playNextLevel(); });
    EXPECT_EQ(h.app().scores.total(), 33);
    EXPECT_EQ(playsOf(h.app().scores), std::vector<replay::Recording>{won});
    EXPECT_EQ(g->carriedJewels(), 43);
    EXPECT_EQ(*h.app().lastStarted.level, 2);
    EXPECT_EQ(g->target(), 45);
    EXPECT_EQ(g->levelScore(), 0);
    EXPECT_EQ(g->scoreText->text(), "00033");
    EXPECT_EQ(g->jewelText->text(), "00043");
    EXPECT_EQ(g->levelText->text(), "1 - 2");
    EXPECT_EQ(g->barFillMask->maskOffsetY, 324);

    land(std::array{1, 1, 1}, 2);  // a line: s and j of this play
    h.advance(2000);
    EXPECT_GT(g->levelScore(), 0);
    g->pause();
    g->pauseDialog->hide([&] { g->restart(); });
    h.advance(300);
    EXPECT_EQ(h.app().scores.total(), 33) << "a restart keeps the total";
    EXPECT_EQ(g->carriedJewels(), 43);
    EXPECT_EQ(g->levelScore(), 0);
    EXPECT_EQ(g->levelJewels(), 0);
    EXPECT_FALSE(key_controller::isPlayPaused());

    Rows full = kEmpty;
    for (int r = 4; r <= 12; ++r) full[static_cast<size_t>(r - 1)][0] = r % 2 ? '2' : '3';
    setBoard(full);
    land(std::array{4, 5, 4}, 1);
    ASSERT_EQ(g->outcome(), LevelResult::Lost);
    ASSERT_TRUE(waitForResult(20000));
    // The total goes with the plays that made it, in order: the level won, then the level lost.
    const std::vector<replay::Recording> game = playsOf(h.app().scores);
    ASSERT_EQ(game.size(), 2u);
    EXPECT_EQ(game[0], won);
    EXPECT_EQ(game[1], g->recording());
    EXPECT_EQ(game[1].level, 2);
    EXPECT_FALSE(game[1].outcome->won);
    EXPECT_EQ(game[0].outcome->score + game[1].outcome->score, h.app().scores.total());
    choose([&] { g->replay(game::LevelResult::Lost); });
    EXPECT_EQ(h.app().scores.total(), 0);
    EXPECT_FALSE(h.app().scores.playsBundle());
    EXPECT_EQ(g->carriedJewels(), 0);
    EXPECT_EQ(g->scoreText->text(), "00000");
    EXPECT_EQ(g->jewelText->text(), "00000");
}

TEST_F(PlayControllerTest, TheLastLevelCountsItsScoreAtOnceAndAReplayTakesItBack) {
    const int lastWorld = static_cast<int>(level_catalogue::worlds().size());
    const int lastLevel = static_cast<int>(level_catalogue::worlds().back().levels.size());
    startLevel(lastWorld, lastLevel);
    winWith(22);
    EXPECT_TRUE(g->resultDialog->isLastLevelResult());
    EXPECT_EQ(h.app().scores.total(), 69);
    EXPECT_EQ(playsOf(h.app().scores), std::vector<replay::Recording>{g->recording()});
    choose([&] { g->replay(game::LevelResult::Won); });
    EXPECT_EQ(h.app().scores.total(), 0);
    EXPECT_FALSE(h.app().scores.playsBundle());
}

TEST_F(PlayControllerTest, NextAfterAWorldsLastLevelWaitsForTheLockedWorldOnTheLevelSelect) {
    const int last = static_cast<int>(level_catalogue::worlds()[0].levels.size());
    startLevel(1, last);
    winWith(0);
    ASSERT_EQ(h.app().progress[1].isActive, false);
    const int spawns = g->spawnCount();
    choose([&] { g->playNextLevel(); });
    EXPECT_EQ(h.rt().scenes().currentName(), screens::LevelSelectScene::kName);
    EXPECT_EQ(*h.app().lastStarted.world, 1);
    EXPECT_EQ(*h.app().lastStarted.level, last);
    EXPECT_EQ(g->spawnCount(), spawns) << "no new level starts";
    EXPECT_EQ(h.app().scores.total(), 0);
}

}  // namespace
