// The level select driven by real keys and touches in virtual time: where it opens, page turns by swipe,
// arrow and key walk, tiles that start (or do not start) a level, and leaving it.
#include "screens/level_select.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "ui/backdrop.h"
#include "game/saved_state.h"
#include "app/sounds.h"
#include "game/play_request.h"
#include "game/replay_store.h"
#include "screens/screen.h"
#include "support/game_harness.h"
#include "screens/menu.h"
#include "screens/play_screen.h"

namespace {

using screens::LevelSelectScene;

constexpr float kLevelPage = 647;
constexpr double kSettle = 500;  // a page slide takes 400 ms

// The play scene's stand-in: it keeps the level it was asked to play.
struct PlayProbe : screens::GameScene {
    static inline std::optional<game::PlayRequest> asked;
    void onCreate(platform::SceneEvent& e) override { asked = game::PlayRequest::fromParams(e.params); }
};

// A fresh game on the level select's doorstep: sounds, cursor, the default key mapping, a new progress, and
// bare stand-ins for the screens it leads to.
struct Rig {
    testing_support::GameHarness h;

    Rig() {
        sounds::loadGameSounds();
        backdrop::build();
        key_controller::installKeys(key_controller::defaultMapping());
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        h.app().progress = saved_state::defaultProgress();
        screens::registerScreen<screens::LevelSelectScene>(h.rt());
        h.rt().scenes().registerScene(screens::MenuScene::kName,
                                      [] { return std::make_unique<screens::GameScene>(); });
        PlayProbe::asked.reset();
        h.rt().scenes().registerScene(screens::PlayScene::kName,
                                      [] { return std::make_unique<PlayProbe>(); });
    }
    void open() {
        h.rt().scenes().open(screens::LevelSelectScene::kName);
        h.frames(2);
        ASSERT_NE(screen(), nullptr);
    }
    LevelSelectScene* screen() { return dynamic_cast<LevelSelectScene*>(h.rt().scenes().current()); }
    level_catalogue::LevelProgress& level(int w, int l) { return h.app().progress[w - 1].level[l - 1]; }
    void openUpTo(int w, int lastLevel) {
        h.app().progress[w - 1].isActive = true;
        for (int l = 1; l <= lastLevel; ++l) level(w, l).isActive = true;
    }
    const screens::LevelTile& tile(int w, int page, int index) {
        return *screen()->world(w).pages.at(size_t(page - 1)).at(size_t(index - 1));
    }
    platform::Point centre(const platform::DisplayObject& o) { return focus::KeyFocus::centre(o); }
    int worldPos() { return screen()->worldPager().pos; }
    int pagePos(int w) { return screen()->world(w).levelPager->pos; }
    cursor::Cursor& cursor() { return h.app().cursor; }
    platform::Point arrow() { return {cursor().cursor->x, cursor().cursor->y}; }
    std::string lastSound() {
        const auto& plays = h.rt().mixer().recentPlays();
        return plays.empty() ? ""
                             : std::to_string(plays.back().channel) + ":" + plays.back().path.stem().string();
    }
    bool pictured(const screens::LevelTile& t, const std::string& file) {
        for (auto& c : t.children())
            if (auto img = std::dynamic_pointer_cast<platform::Image>(c))
                if (img->path.ends_with(file)) return true;
        return false;
    }
};

struct LevelSelectScreen : ::testing::Test, Rig {};

TEST(LevelSelectTest, OpensOnTheWorldAndPageWherePlayStands) {
    const struct {
        const char* name;
        std::function<void(Rig&)> setup;
        int world, page;
    } cases[] = {
        {"a new game", [](Rig&) {}, 1, 1},
        {"after level 11 of world 1",
         [](Rig& t) {
             t.openUpTo(1, 12);
             t.h.app().lastStarted.world = 1;
             t.h.app().lastStarted.level = 11;
         },
         1, 2},
        {"nothing chosen: the last open level of the last open world",
         [](Rig& t) {
             t.openUpTo(1, 32);
             t.openUpTo(2, 11);
         },
         2, 2},
        {"a closed world stops the scan",
         [](Rig& t) {
             t.openUpTo(1, 20);
             t.openUpTo(3, 5);
         },
         1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        c.setup(t);
        t.open();
        EXPECT_EQ(t.worldPos(), c.world);
        EXPECT_EQ(t.screen()->worldPager().strip->x, -1280.f * float(c.world - 1));
        EXPECT_EQ(t.pagePos(c.world), c.page);
        EXPECT_EQ(t.screen()->world(c.world).levelPager->strip->x, -kLevelPage * float(c.page - 1));
        for (int w = 1; w <= t.screen()->worldCount(); ++w)
            if (w != c.world) {
                EXPECT_EQ(t.pagePos(w), 1) << "world " << w;
            }
    }
}

TEST_F(LevelSelectScreen, TilesShowOpenLevelsWithTheirStarsAndClosedOnesLocked) {
    openUpTo(1, 3);
    level(1, 1).star = 3;
    level(1, 2).star = 1;
    open();
    EXPECT_TRUE(pictured(tile(1, 1, 1), "star1_3.png"));
    EXPECT_TRUE(pictured(tile(1, 1, 2), "star1_1.png"));
    EXPECT_TRUE(pictured(tile(1, 1, 3), "star1_0.png"));
    EXPECT_TRUE(pictured(tile(1, 1, 4), "itemlock.png"));
    EXPECT_EQ(tile(1, 1, 4).childCount(), 1u) << "a closed level shows its lock alone";
    EXPECT_FALSE(tile(2, 1, 1).isActive) << "a closed world's levels are closed";
    EXPECT_EQ(tile(1, 2, 3).idLevel, 11);
}

// Swipes on the level pager (between the tiles), on the world pager (outside the frame), and the arrows;
// the key cursor, shown before, then steps on the page that is on screen.
TEST(LevelSelectTest, SwipesAndArrowsTurnPagesAndTheLastPageStays) {
    enum Gesture { LevelSwipe, WorldSwipe, ArrowLeft, ArrowRight };
    const struct {
        const char* name;
        Gesture gesture;
        float dx;
        int startWorld, startPage, world, page;
    } cases[] = {
        {"31 left turns to the next page", LevelSwipe, -31, 1, 1, 1, 2},
        {"30 left is no swipe", LevelSwipe, -30, 1, 1, 1, 1},
        {"31 right turns back", LevelSwipe, 31, 1, 2, 1, 1},
        {"the first page stays", LevelSwipe, 80, 1, 1, 1, 1},
        {"the last page stays", LevelSwipe, -80, 1, 4, 1, 4},
        {"a world swipe shows the next world", WorldSwipe, -31, 1, 1, 2, 1},
        {"the last world stays", WorldSwipe, -80, 4, 1, 4, 1},
        {"the right arrow", ArrowRight, 0, 1, 1, 1, 2},
        {"the left arrow", ArrowLeft, 0, 2, 3, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.h.app().lastStarted.world = c.startWorld;
        t.h.app().lastStarted.level = (c.startPage - 1) * 8 + 1;
        t.open();
        auto& page = t.screen()->world(c.startWorld);
        t.h.press("right");
        t.h.advance(200);
        switch (c.gesture) {
            case LevelSwipe:
                t.h.drag(640, 390, 640 + c.dx, 390);  // the gap between the two rows of tiles
                break;
            case WorldSwipe:
                t.h.drag(200, 650, 200 + c.dx, 650);
                break;
            case ArrowLeft:
            case ArrowRight: {
                const auto p = t.centre(c.gesture == ArrowLeft ? *page.btnLeft : *page.btnRight);
                t.h.tap(p.x, p.y);
            }
        }
        EXPECT_EQ(t.lastSound(), "2:click");
        t.h.advance(kSettle);
        EXPECT_EQ(t.worldPos(), c.world);
        EXPECT_EQ(t.pagePos(c.world), c.page);
        // Whatever the finger did, the strips come to rest on a page.
        EXPECT_EQ(t.screen()->worldPager().strip->x, -1280.f * float(c.world - 1));
        EXPECT_EQ(t.screen()->world(c.world).levelPager->strip->x, -kLevelPage * float(c.page - 1));
        EXPECT_EQ(t.h.rt().scenes().currentName(), screens::LevelSelectScene::kName);
        // A tap on an arrow hid the cursor, so the key only brings it back; after a swipe it steps on.
        const bool tapped = c.gesture == ArrowLeft || c.gesture == ArrowRight;
        t.h.press("right");
        t.h.advance(200);
        EXPECT_EQ(t.arrow().x, t.centre(t.tile(c.world, c.page, tapped ? 1 : 2)).x);
        EXPECT_EQ(t.arrow().y, t.centre(t.tile(c.world, c.page, 1)).y);
    }
}

TEST_F(LevelSelectScreen, HoldingRightWalksTheTilesAndThePagesAndStopsAtTheLastTile) {
    open();
    h.key("right", "down");
    EXPECT_TRUE(cursor().isShown()) << "the first step only shows the cursor";
    EXPECT_EQ(screen()->focusIndex(), 1);
    for (int i = 2; i <= 8; ++i) {
        h.advance(150);
        EXPECT_EQ(screen()->focusIndex(), i);
    }
    h.advance(150);  // past the last tile: the page turns and the focus starts over
    EXPECT_EQ(pagePos(1), 2);
    EXPECT_EQ(screen()->focusIndex(), 1);
    EXPECT_FALSE(cursor().isShown());
    h.key("right", "up");
    h.advance(kSettle);  // once the page has landed, the cursor comes back on its first tile
    EXPECT_TRUE(cursor().isShown());
    EXPECT_EQ(arrow().x, centre(tile(1, 2, 1)).x);
    EXPECT_EQ(arrow().y, centre(tile(1, 2, 1)).y);

    h.key("right", "down");
    h.advance(10000);
    EXPECT_EQ(pagePos(1), 4);
    EXPECT_EQ(screen()->focusIndex(), 8);
    EXPECT_EQ(arrow().x, centre(tile(1, 4, 8)).x);
    h.key("right", "up");
    EXPECT_FALSE(screen()->timer.get("moveLevel").isActive());

    // Up shows the next world with the cursor hidden; the focus index carries over.
    h.press("up");
    h.advance(kSettle);
    EXPECT_EQ(worldPos(), 2);
    EXPECT_FALSE(cursor().isShown());
    h.press("left");
    EXPECT_EQ(screen()->focusIndex(), 8);
    EXPECT_EQ(arrow().x, centre(tile(2, 1, 8)).x);
    h.advance(150);
    h.key("left", "down");
    h.key("left", "up");
    EXPECT_EQ(screen()->focusIndex(), 7);
}

TEST_F(LevelSelectScreen, OnAShortPageTheFocusTakesThePagesLastTile) {
    openUpTo(1, 32);
    openUpTo(2, 20);
    auto& levels = h.app().progress[1].level;
    levels.erase(levels.begin() + 20, levels.end());  // world 2's progress ends at level 20
    h.app().lastStarted.world = 2;
    h.app().lastStarted.level = 20;
    open();
    ASSERT_EQ(screen()->world(2).pages[2].size(), 4u);
    h.press("down");
    h.advance(kSettle);
    for (int i = 0; i < 8; ++i) h.press("right"), h.advance(200);
    ASSERT_EQ(screen()->focusIndex(), 8);
    h.press("up");
    h.advance(kSettle);
    h.press("right");
    EXPECT_EQ(screen()->focusIndex(), 4);
    EXPECT_EQ(arrow().x, centre(tile(2, 3, 4)).x);
    EXPECT_EQ(arrow().y, centre(tile(2, 3, 4)).y);
}

// Taps, drags and key presses on a tile: only an open tile released on itself starts its level.
TEST(LevelSelectTest, OnlyAnOpenTileReleasedOnItselfStartsItsLevel) {
    enum How { Tap, Drag, Keys };
    const struct {
        const char* name;
        int index;
        How how;
        float dx;
        bool starts;
        int page;
    } cases[] = {
        {"tap on an open tile", 2, Tap, 0, true, 1},
        {"tap on a closed tile", 3, Tap, 0, false, 1},
        {"a short drag stays a tap", 2, Drag, -25, true, 1},
        {"a drag from a tile turns into a swipe", 2, Drag, -100, false, 2},
        {"select on an open tile", 2, Keys, 0, true, 1},
        {"select on a closed tile", 3, Keys, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.openUpTo(1, 2);
        t.open();
        // Kept alive here: a started level removes the screen and its tiles.
        const std::shared_ptr<screens::LevelTile> tile =
            t.screen()->world(1).pages[0].at(size_t(c.index - 1));
        const auto p = t.centre(*tile);
        switch (c.how) {
            case Tap:
                t.h.tap(p.x, p.y);
                break;
            case Drag:
                t.h.touch("began", p.x, p.y);
                EXPECT_FLOAT_EQ(tile->scaleX, 0.95f);
                for (int i = 1; i <= 5; ++i) t.h.touch("moved", p.x + c.dx * float(i) / 5, p.y);
                t.h.touch("ended", p.x + c.dx, p.y);
                break;
            case Keys:
                for (int i = 0; i < c.index; ++i) t.h.press("right"), t.h.advance(200);
                ASSERT_EQ(t.screen()->focusIndex(), c.index);
                t.h.advance(200);  // the arrow has faded in: select presses
                t.h.key("center", "down");
                EXPECT_FLOAT_EQ(tile->scaleX, 0.95f);
                t.h.key("center", "up");
        }
        EXPECT_EQ(t.lastSound(), "2:click");
        t.h.frames(2);
        EXPECT_EQ(tile->scaleX, 1);
        EXPECT_EQ(t.h.rt().scenes().currentName(),
                  std::string(c.starts ? screens::PlayScene::kName : screens::LevelSelectScene::kName));
        EXPECT_EQ(PlayProbe::asked.has_value(), c.starts);
        if (c.starts) {
            EXPECT_EQ(PlayProbe::asked->world, 1);
            EXPECT_EQ(PlayProbe::asked->level, c.index);
        } else {
            t.h.advance(kSettle);
            EXPECT_EQ(t.pagePos(1), c.page);
        }
    }
}

TEST(LevelSelectTest, CloseAndBackLeaveForTheMenuAndStopTheKeyRepeat) {
    const struct {
        const char* name;
        std::function<void(Rig&)> leave;
    } cases[] = {
        {"close button",
         [](Rig& t) {
             const auto p = t.centre(*t.screen()->world(1).btnClose);
             t.h.tap(p.x, p.y);
         }},
        {"the mapped back key", [](Rig& t) { t.h.press("buttonX"); }},
        {"the platform's back key, through the screen's back step", [](Rig& t) { t.h.press("back"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.open();
        t.h.key("right", "down");  // held while leaving
        const platform::TimerHandle repeat = t.screen()->timer.get("moveLevel");
        ASSERT_TRUE(repeat.isActive());
        c.leave(t);
        t.h.frames(2);
        EXPECT_EQ(t.h.rt().scenes().currentName(), screens::MenuScene::kName);
        EXPECT_FALSE(repeat.isActive());
        EXPECT_EQ(t.h.rt().scenes().find(screens::LevelSelectScene::kName), nullptr);
    }
}

// A kept best play of world 1's level 2 (and one of level 3 under other rules, which cannot be watched).
void keepBestPlays(Rig& t) {
    t.openUpTo(1, 4);
    for (const auto& [level, rules] : {std::pair{2, replay::kRulesVersion}, std::pair{3, replay::kRulesVersion + 1}}) {
        replay::Recording play;
        play.rulesVersion = rules;
        play.world = 1;
        play.level = uint16_t(level);
        play.seed = 7;
        play.inputs = {{.frame = 30, .kind = replay::InputKind::KeyDown, .key = replay::Key::Left}};
        play.outcome = replay::Outcome{.score = 120, .won = true, .jewelsCleared = 21, .frames = 900};
        replay_store::keep(play);
    }
}

// Only a tile with a best play to watch has the button; a tap on it opens the play scene watching that play.
TEST(LevelSelectTest, AKeptBestPlayIsWatchedFromItsTile) {
    Rig t;
    keepBestPlays(t);
    t.open();
    for (int index = 1; index <= 4; ++index) EXPECT_EQ(t.tile(1, 1, index).watchButton != nullptr, index == 2) << index;
    const auto p = t.centre(*t.tile(1, 1, 2).watchButton);
    t.h.tap(p.x, p.y);
    t.h.frames(2);
    ASSERT_TRUE(PlayProbe::asked);
    EXPECT_EQ(PlayProbe::asked->level, 2);
    ASSERT_NE(PlayProbe::asked->watch, nullptr);
    EXPECT_EQ(*PlayProbe::asked->watch, replay_store::best(1, 2));
}

// With the keys, the watch button is the stop after its tile, both ways; select on it watches.
TEST(LevelSelectTest, TheKeysReachTheWatchButtonBetweenTiles) {
    Rig t;
    keepBestPlays(t);
    t.open();
    const struct {
        const char* key;
        int tile;
        bool onWatch;
    } walk[] = {{"right", 1, false}, {"right", 2, false}, {"right", 2, true}, {"right", 3, false},
                {"left", 2, true},   {"left", 2, false},  {"right", 2, true}};
    for (const auto& w : walk) {
        t.h.press(w.key);
        t.h.advance(150);
        SCOPED_TRACE(std::to_string(w.tile) + (w.onWatch ? " watch" : ""));
        EXPECT_EQ(t.screen()->focusIndex(), w.tile);
        EXPECT_EQ(t.screen()->isWatchFocused(), w.onWatch);
        const platform::DisplayObject& target =
            w.onWatch ? *t.tile(1, 1, w.tile).watchButton : static_cast<const platform::DisplayObject&>(t.tile(1, 1, w.tile));
        EXPECT_EQ(t.arrow().x, t.centre(target).x);
        EXPECT_EQ(t.arrow().y, t.centre(target).y);
    }
    t.h.press("center");
    t.h.frames(2);
    ASSERT_TRUE(PlayProbe::asked);
    EXPECT_EQ(PlayProbe::asked->level, 2);
    EXPECT_NE(PlayProbe::asked->watch, nullptr);
}

// Asked for a level (back from watching it), the screen opens on its page with the keys on its tile.
TEST(LevelSelectTest, OpensOnTheLevelItIsAskedFor) {
    Rig t;
    t.openUpTo(1, 12);
    platform::SceneOptions back;
    back.params = game::PlayRequest{1, 11};
    t.h.rt().scenes().open(LevelSelectScene::kName, back);
    t.h.frames(2);
    ASSERT_NE(t.screen(), nullptr);
    t.h.advance(kSettle);
    EXPECT_EQ(t.worldPos(), 1);
    EXPECT_EQ(t.pagePos(1), 2);
    t.h.press("right");  // the first key shows the cursor on the focus
    t.h.advance(150);
    EXPECT_EQ(t.screen()->focusIndex(), 3);
    EXPECT_EQ(t.arrow().x, t.centre(t.tile(1, 2, 3)).x);
    EXPECT_EQ(t.arrow().y, t.centre(t.tile(1, 2, 3)).y);
}

}  // namespace
