// Who hears the keys when layers stack up: the real game from its start-up, real dialogs and real keys in
// virtual time. Only the top layer acts on a key; when it closes, the layer beneath has the keys again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/application.h"
#include "common/key_controller.h"
#include "platform/device.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/play_controller.h"
#include "screens/menu.h"
#include "screens/play_screen.h"
#include "support/harness.h"

namespace {

constexpr const char* kMappedBack = "buttonX";
constexpr const char* kSelect = "center";
constexpr const char* kPlatformBack = "back";

// The real start-up with a saved key mapping, up to the menu, and an overlay scene to open over it.
struct Game {
    testing_support::Harness h;

    Game() {
        h.saveRemoteKeys();
        startup::startApplication(h.rt());
        h.rt().scenes().registerScene("overlay", [] { return std::make_unique<screens::GameScene>(); });
        waitFor([&] { return menu() != nullptr && key_controller::isScreenShown(); });
    }

    bool waitFor(const std::function<bool()>& done, double ms = 5000) {
        for (double end = h.rt().now() + ms; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    }
    bool waitShown(const dialogs::Dialog& d) {
        return waitFor([&] { return d.isShown(); });
    }
    cursor::Cursor& cursor() { return game::application().cursor; }
    screens::MenuScene* menu() { return dynamic_cast<screens::MenuScene*>(h.rt().scenes().current()); }
    // True when the key cursor is shown with its tip on the object's centre.
    bool cursorOn(const platform::DisplayObject& o) {
        h.advance(200);
        const platform::Point p = focus::KeyFocus::centre(o);
        return cursor().isShown() && cursor().cursor->x == p.x && cursor().cursor->y == p.y;
    }
    // The first arrow with the cursor hidden: it only shows the cursor on the default button of whoever
    // holds the keys.
    void firstArrow() {
        cursor().hide();
        h.press("right");
    }

    // Level 1 of world 1, until its first column falls.
    game::PlayController& play() {
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 1};
        h.rt().scenes().open(screens::PlayScene::kName, level);
        waitFor([&] { return playing() && playing()->isFalling(); });
        return *playing();
    }
    game::PlayController* playing() {
        auto* s = dynamic_cast<screens::PlayScene*>(h.rt().scenes().current());
        return s ? s->groupGame.get() : nullptr;
    }
    // The result dialog of a won level, shown over whatever is up, with its keys live.
    dialogs::LevelResultDialog& resultOver(game::PlayController& g) {
        g.resultDialog->show(game::LevelResult::Won, 1, 100);
        waitFor([&] { return g.resultDialog->btnNext->alpha == 1; });
        return *g.resultDialog;
    }
};

// Each case stacks two layers. Then: the first arrow shows the cursor on the top's default button; the mapped
// back key does not reach the layer beneath; the top closes; the arrow now comes to the layer beneath and
// so does the back key.
TEST(KeyOwners, OnlyTheTopLayerHearsTheKeysAndTheOneBeneathGetsThemBack) {
    struct Stacked {
        std::function<bool()> topHasKeys, belowHasKeys;
        std::function<bool()> belowActedOnBack;  // absent: the layer beneath does nothing visible on back
        std::function<void()> closeTop;
    };
    const struct {
        const char* name;
        std::function<Stacked(Game&)> stack;
    } cases[] = {
        {"pause under result",
         [](Game& t) {
             game::PlayController& g = t.play();
             g.pause();
             EXPECT_TRUE(t.waitShown(*g.pauseDialog));
             dialogs::LevelResultDialog& result = t.resultOver(g);
             return Stacked{[&t, &result] { return t.cursorOn(*result.btnMenu); },
                            [&t, &g] { return t.cursorOn(*g.pauseDialog->btnMenu); },
                            [&g] { return !g.pauseDialog->isShown(); },
                            [&t, &result] {
                                result.hide();
                                t.h.advance(200);
                            }};
         }},
        {"result under upload",
         [](Game& t) {
             game::PlayController& g = t.play();
             dialogs::LevelResultDialog& result = t.resultOver(g);
             auto closed = std::make_shared<bool>(false);
             dialogs::UploadDialog& upload = *result.uploadDialog;
             upload.show([closed] { *closed = true; });
             EXPECT_TRUE(t.waitShown(upload));
             return Stacked{[&t, &upload] { return t.cursorOn(*upload.btnCancel); },
                            [&t, &result] { return t.cursorOn(*result.btnMenu); }, nullptr,
                            [&t, closed] {
                                t.h.press(kSelect);  // cancel, where the arrow put the cursor
                                EXPECT_TRUE(t.waitFor([closed] { return *closed; }));
                            }};
         }},
        {"upload under message",
         [](Game& t) {
             game::PlayController& g = t.play();
             auto report = dialogs::newMessage(game::application(), nullptr, "T", "text", 2);
             dialogs::UploadDialog& upload = *g.resultDialog->uploadDialog;
             upload.show();
             EXPECT_TRUE(t.waitShown(upload));
             report->show();
             EXPECT_TRUE(t.waitShown(*report));
             return Stacked{[&t, report] { return t.cursorOn(*report->btnCancel); },
                            [&t, &upload] { return t.cursorOn(*upload.btnCancel); }, nullptr,
                            [&t] {
                                t.h.press(kSelect);  // "no", where the arrow put the cursor
                                t.h.advance(200);
                            }};
         }},
        {"settings under the reset confirmation",
         [](Game& t) {
             auto closed = std::make_shared<int>(0);
             auto kept = dialogs::newSettings(game::application(), nullptr, [closed] { ++*closed; });
             dialogs::SettingDialog& settings = *kept;
             settings.show();
             EXPECT_TRUE(t.waitShown(settings));
             for (const char* key : {"down", "down", "down", kSelect}) t.h.press(key), t.h.advance(200);
             dialogs::MessageDialog& reset = *settings.resetConfirmation;
             EXPECT_TRUE(t.waitShown(reset));
             return Stacked{[&t, &reset] { return t.cursorOn(*reset.btnCancel); },
                            [&t, kept] {
                                t.waitShown(*kept);
                                return t.cursorOn(*kept->musicRow->check);
                            },
                            [closed] { return *closed > 0; },
                            [&t] {
                                t.h.press(kSelect);  // "no": the settings come back
                                t.h.advance(400);
                            }};
         }},
        {"menu under an overlay",
         [](Game& t) {
             screens::MenuScene& menu = *t.menu();
             t.h.rt().scenes().openOverlay("overlay");
             t.h.frames(2);
             EXPECT_TRUE(key_controller::isOverlayShown());
             return Stacked{[&t, &menu] { return !t.cursor().isShown() && !menu.keyFocus.current; },
                            [&t, &menu] { return t.cursorOn(*menu.btnPlay); },
                            [&menu] { return menu.messageDialog->isOpen(); },
                            [&t] {
                                t.h.press(kPlatformBack);  // an overlay closes on the platform's back key
                                t.h.frames(2);
                            }};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game t;
        Stacked s = c.stack(t);
        t.firstArrow();
        EXPECT_TRUE(s.topHasKeys()) << "the top layer takes the arrow";
        if (s.belowActedOnBack) {
            t.h.press(kMappedBack);
            t.h.advance(400);
            EXPECT_FALSE(s.belowActedOnBack()) << "the back key stops at the top layer";
        }
        s.closeTop();
        t.firstArrow();
        EXPECT_TRUE(s.belowHasKeys()) << "the layer beneath has the keys again";
        if (s.belowActedOnBack) {
            t.h.press(kMappedBack);
            t.h.advance(400);
            EXPECT_TRUE(s.belowActedOnBack()) << "and the back key";
        }
    }
}

// The measured fault: the result dialog opened over the pause dialog, and resuming play took the keys from
// the result for good.
TEST(KeyOwners, ResumingUnderTheResultLeavesTheResultTheKeys) {
    Game t;
    game::PlayController& g = t.play();
    t.h.press(kMappedBack);  // pause
    ASSERT_TRUE(t.waitShown(*g.pauseDialog));
    dialogs::LevelResultDialog& result = t.resultOver(g);
    EXPECT_TRUE(key_controller::isPlayPaused());
    g.resume();
    t.h.advance(200);
    EXPECT_FALSE(key_controller::isPlayPaused());
    EXPECT_TRUE(key_controller::isDialogShown()) << "the result is still up";
    t.firstArrow();
    EXPECT_TRUE(t.cursorOn(*result.btnMenu));
    t.h.press(kSelect);
    EXPECT_TRUE(t.waitFor([&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));
}

TEST(KeyOwners, ClosingTheExitConfirmationWithThePlatformBackKeyHidesTheCursor) {
    Game t;
    dialogs::MessageDialog& exit = *t.menu()->messageDialog;
    t.h.press(kPlatformBack);
    ASSERT_TRUE(t.waitShown(exit));
    t.firstArrow();
    ASSERT_TRUE(t.cursorOn(*exit.btnCancel));
    t.h.press(kPlatformBack);
    t.h.advance(200);
    EXPECT_FALSE(exit.isOpen());
    EXPECT_FALSE(t.cursor().isShown());
    EXPECT_FALSE(t.h.rt().device().quitRequested());
}

// The press rings of the select that chose replay or next must not stay over the new board.
TEST(KeyOwners, NoPressRingsAreLeftOverTheNewBoard) {
    for (const char* choice : {"reload", "next"}) {
        SCOPED_TRACE(choice);
        Game t;
        game::PlayController& g = t.play();
        dialogs::LevelResultDialog& result = t.resultOver(g);
        t.firstArrow();
        t.h.press("right");
        if (std::string(choice) == "next") t.h.press("right");
        ASSERT_TRUE(t.cursorOn(std::string(choice) == "next" ? *result.btnNext : *result.btnReload));
        t.h.press(kSelect);
        ASSERT_TRUE(t.waitFor([&] { return !result.isOpen(); }));
        const int spawns = g.spawnCount();
        ASSERT_TRUE(t.waitFor([&] { return g.spawnCount() > spawns; })) << "the new board's first column";
        for (const auto& ring : t.cursor().circle) EXPECT_EQ(ring.image->alpha, 0);
    }
}

TEST(KeyOwners, ASoundNameNobodyLoadsIsAMistakeAndAKnownOneThatFailedIsSilent) {
    Game t;
    game::application().soundTable.loaded.erase("click");
    EXPECT_EQ(sounds::sound("click"), nullptr);
    EXPECT_NE(sounds::sound("click2"), nullptr);
    if (GEMFALL_SIMULATOR) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(sounds::sound("clik"), "no sound is named \"clik\"");
    } else {
        EXPECT_EQ(sounds::sound("clik"), nullptr);
    }
}

}  // namespace
