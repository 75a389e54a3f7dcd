// The dialogs driven as a player drives them: real keys through the key controller, real touches, virtual
// time, the saved settings on disk and what the mixer played.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "platform/mixer.h"
#include "platform/runtime.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "support/game_harness.h"
#include "screens/menu.h"

namespace {

// One frame of virtual time. The waits and tolerances below are built from it, since an effect
// starts on a frame and not at the instant of the call.
constexpr double kFrame = platform::Runtime::kFrameMs;
constexpr double kPopIn = 250 + 2 * kFrame;  // the pop-in and the frame that starts it
// The 50 ms pop-out with the same two-frame allowance. After this wait a dialog counts as closed
// and its button callbacks have run.
constexpr double kPopOut = 50 + 2 * kFrame;

// The default mapping's keys.
constexpr const char* kSelect = "center";
// Reaches a dialog through the key mapping, unlike "back" and "deleteBack", which the tests press
// as the platform's own back keys. Dialogs treat the two kinds differently.
constexpr const char* kMappedBack = "buttonX";

// GoogleTest builds a new fixture for each test, so settings, scores and the virtual clock start
// afresh. The members have to stay public: the tables' lambdas take a DialogTest& and call tap()
// and h through it, which protected access would refuse.
struct DialogTest : ::testing::Test {
    testing_support::GameHarness h;
    void SetUp() override {
        // A fatal failure here skips the test body, which relies on the table; the settings test
        // looks up "menu" in it with at().
        ASSERT_TRUE(sounds::loadGameSounds());
        backdrop::build();
        key_controller::installKeys(key_controller::defaultMapping());
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        // An empty scene under the menu's name is enough for the pause test, which checks the name
        // of the scene it lands on and nothing inside it.
        h.rt().scenes().registerScene(screens::MenuScene::kName, [] { return std::make_unique<platform::Scene>(); });
    }
    cursor::Cursor& cursor() { return h.app().cursor; }
    // Borrowed from the focus code itself, so the expected cursor position and the tap point
    // follow the same arithmetic as the product and can be compared exactly.
    platform::Point centre(const platform::DisplayObject& o) { return focus::KeyFocus::centre(o); }
    // Sends a touch to a position, not to the object, so whatever accepts touches at that spot
    // gets it. Tests use this to tap hidden buttons on purpose.
    void tap(const platform::DisplayObject& o) {
        auto p = centre(o);
        h.tap(p.x, p.y);
    }
    // True when the cursor's tip rests on the object's centre.
    bool cursorOn(const platform::DisplayObject& o) {
        // Lets the cursor finish moving, because the comparison below is exact. Each call
        // therefore also costs 150 ms of virtual time.
        h.advance(150);
        auto p = centre(o);
        return cursor().isShown() && cursor().cursor->x == p.x && cursor().cursor->y == p.y;
    }
    // "channel:name" of every play since `from` (ms of virtual time).
    std::vector<std::string> playsSince(double from) {
        std::vector<std::string> out;
        // The stem drops folder and extension, so a click sound on channel 2 reads "2:click".
        for (const auto& p : h.rt().mixer().recentPlays())
            if (p.timeMs >= from) out.push_back(std::to_string(p.channel) + ":" + p.path.stem().string());
        return out;
    }
    // Times come back relative to `from`: with from = 1000, a play at 1600 gives 600. The size of
    // the result tells how often the sound was played.
    std::vector<double> timesOf(const std::string& name, double from) {
        std::vector<double> out;
        for (const auto& p : h.rt().mixer().recentPlays())
            if (p.timeMs >= from && p.path.stem() == name) out.push_back(p.timeMs - from);
        return out;
    }
    // Reads the file on disk and not the settings in memory, so a change that was never saved
    // shows up.
    nlohmann::json savedSetting() {
        std::ifstream in(h.docs() / "setting.sys");
        // With exceptions turned off, unreadable text gives a discarded value, for which
        // is_object() is false.
        return nlohmann::json::parse(in, nullptr, false);
    }
};

// Each dialog's first key after the pop-in only shows the cursor on the default button; keys during the
// pop-in do nothing at all.
TEST_F(DialogTest, KeysWaitForThePopInAndTheFirstOnlyShowsTheCursor) {
    struct Opened {
        // Owning the dialog here keeps the raw button pointers below valid once open() has
        // returned and its local pointer is gone.
        std::shared_ptr<dialogs::Dialog> dialog;
        platform::DisplayObject *first, *second;  // the default button and the one after it
    };
    const struct {
        const char* name;
        const char* step;  // the key that moves the focus
        std::function<Opened()> open;
    } cases[] = {
        {"pause", "right",
         [this] {
             auto d = dialogs::newPause(h.app(), nullptr, {}, {});
             d->show();
             return Opened{d, d->btnMenu.get(), d->btnResume.get()};
         }},
        {"settings", "down",
         [this] {
             auto d = dialogs::newSettings(h.app(), nullptr, {});
             d->show();
             return Opened{d, d->musicRow->check.get(), d->soundRow->check.get()};
         }},
        {"two-button message: no comes first", "right",
         [this] {
             auto d = dialogs::newMessage(h.app(), nullptr, "T", "text", 2);
             d->show();
             return Opened{d, d->btnCancel.get(), d->btnOk.get()};
         }},
        {"one-button message", "right",
         [this] {
             auto d = dialogs::newMessage(h.app(), nullptr, "T", "text", 1);
             d->show();
             // With a single button a step has nowhere to go, so the cursor is expected to stay on
             // OK.
             return Opened{d, d->btnOk.get(), d->btnOk.get()};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor belongs to the app and the previous case left it showing; without this the
        // check that early keys do not show it would fail.
        cursor().hide();
        auto [d, first, second] = c.open();
        // Both hold as soon as show() returns: the dialog claims the keys before it is ready to
        // act on them.
        EXPECT_TRUE(key_controller::isDialogShown());
        EXPECT_TRUE(d->isOpen());
        // 100 ms lies inside the 250 ms pop-in, so the next two presses meet a dialog that is
        // still coming in.
        h.advance(100);
        h.press(c.step);
        h.press(kSelect);
        EXPECT_FALSE(cursor().isShown());
        h.advance(kPopIn);
        h.press(c.step);
        EXPECT_TRUE(cursorOn(*first));
        h.press(c.step);
        EXPECT_TRUE(cursorOn(*second));
        d->hide();
        h.advance(kPopOut);
        EXPECT_FALSE(d->isOpen());
        EXPECT_FALSE(key_controller::isDialogShown());
        d->destroy();
    }
}

TEST_F(DialogTest, TheDimmedAreaSwallowsTouchesWhileTheDialogIsUp) {
    int below = 0;
    // Centred on 640,360 at 1280 x 720, it spans 0 to 1280 and 0 to 720, so both taps below would
    // land on it if the dialog let them through.
    auto under = platform::make<platform::Rect>(&h.rt().stage(), 1280.f, 720.f);
    under->x = 640;
    under->y = 360;
    // The comma expression counts the event and then reports it as handled. Touch and tap are
    // counted separately so that a leak of either kind is noticed.
    under->addEventListener("touch", [&](platform::Event&) { return ++below, true; });
    under->addEventListener("tap", [&](platform::Event&) { return ++below, true; });

    auto d = dialogs::newMessage(h.app(), nullptr, "T", "text", 2);
    d->show();
    h.advance(kPopIn);
    h.tap(60, 60);    // the dimmed corner
    h.tap(640, 300);  // the body, between the texts
    EXPECT_EQ(below, 0);
    d->hide();
    h.advance(kPopOut);
    // The same corner now gets through, which proves that the zero above came from the dialog and
    // not from a listener that never fires.
    h.tap(60, 60);
    EXPECT_GT(below, 0);
}

// OK and cancel act once, after the pop-out; a second press during the pop-out does nothing.
TEST_F(DialogTest, MessageButtonsActOnceAfterThePopOut) {
    const struct {
        const char* name;
        int buttons;
        // Each case makes its own dialog after this table is built, so the action receives it as
        // an argument instead of capturing it.
        std::function<void(DialogTest&, dialogs::MessageDialog&)> act;
        const char* expected;
    } cases[] = {
        {"tap ok twice", 2,
         [](DialogTest& t, dialogs::MessageDialog& m) {
             t.tap(*m.btnOk);
             t.tap(*m.btnOk);
         },
         "ok"},
        {"tap no twice", 2,
         [](DialogTest& t, dialogs::MessageDialog& m) {
             t.tap(*m.btnCancel);
             t.tap(*m.btnCancel);
         },
         "cancel"},
        {"select twice on two buttons: no", 2,
         [](DialogTest& t, dialogs::MessageDialog&) {
             t.h.press(kSelect);  // only shows the cursor
             t.h.press(kSelect);
             t.h.press(kSelect);
         },
         "cancel"},
        {"select twice on one button: ok", 1,
         [](DialogTest& t, dialogs::MessageDialog&) {
             // Here too the first press only shows the cursor; the second is the one that presses
             // OK.
             t.h.press(kSelect);
             t.h.press(kSelect);
         },
         "ok"},
        {"the hidden no button takes no touch", 1,
         [](DialogTest& t, dialogs::MessageDialog& m) { t.tap(*m.btnCancel); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = dialogs::newMessage(h.app(), nullptr, "T", "text", c.buttons);
        // Actions are appended, not assigned, so a button acting twice would read "okok" and fail
        // the comparison.
        std::string acted;
        m->show([&] { acted += "ok"; }, [&] { acted += "cancel"; });
        h.advance(kPopIn);
        c.act(*this, *m);
        EXPECT_TRUE(acted.empty()) << "acts only once it has popped out";
        h.advance(kPopOut);
        EXPECT_EQ(acted, c.expected);
        // Without an action nothing closes the dialog, so it must still be open exactly when the
        // text is empty.
        EXPECT_EQ(m->isOpen(), acted.empty());
        // Just the hidden-button case is still open here; closing it keeps it from holding the
        // keys in the next case.
        m->hide();
        h.advance(kPopOut);
        m->destroy();
        m->remove();
    }
}

// The mapped back key brings the cursor up on the message and result dialogs; the platform's own back key
// is the screen's business there.
TEST_F(DialogTest, MappedBackShowsTheCursorThePlatformBackKeyDoesNot) {
    // Both dialogs are made before the table because it stores pointers to their buttons, and they
    // outlive the loop that uses them.
    auto m = dialogs::newMessage(h.app(), nullptr, "T", "text", 2);
    auto c = dialogs::newLevelResult(h.app(), nullptr, {}, {});
    const struct {
        const char* name;
        std::function<void()> open;
        platform::DisplayObject* first;
    } cases[] = {
        {"message", [&] { m->show(); }, m->btnCancel.get()},
        {"result", [&] { c->show(game::LevelResult::Lost, 0, 10); }, c->btnMenu.get()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.open();
        // The result dialog ignores keys until its count is over. With no stars that takes one
        // tick after the pop-in; the message dialog is ready sooner and simply waits longer.
        h.advance(kPopIn + dialogs::LevelResultDialog::kStarTickMs + kFrame);
        for (const char* platformBack : {"back", "deleteBack"}) {
            h.press(platformBack);
            h.advance(150);
            EXPECT_FALSE(cursor().isShown()) << platformBack;
        }
        h.press(kMappedBack);
        EXPECT_TRUE(cursorOn(*k.first));
        cursor().hide();
        // One of the two is open, depending on the case; hiding both avoids a closing step in the
        // table.
        m->hide();
        c->hide();
        h.advance(kPopOut);
    }
}

TEST_F(DialogTest, SettingSwitchesActAtOnceAndAreSaved) {
    // Gives the music switch something to stop: the steps below expect channel 1 to play exactly
    // while music is on.
    sounds::playMusic(h.app().soundTable.loaded.at("menu"));
    auto s = dialogs::newSettings(h.app(), nullptr, {});
    s->show();
    h.advance(kPopIn);
    auto& mixer = h.rt().mixer();
    // Each step starts from the state the last one left. Label and switch both toggle, so music
    // goes off and on again; then the keys do the same to sound.
    const struct {
        const char* name;
        std::function<void()> act;
        bool isMusic, isSound;
    } steps[] = {
        {"tap the music label", [&] { tap(*s->musicRow->label); }, false, true},
        {"tap the music switch", [&] { tap(*s->musicRow->check); }, true, true},
        {"keys: down, down, select on the sound row",
         [&] {
             // The first press shows the cursor on the music switch, the second moves it to the
             // sound switch, and select then toggles that.
             h.press("down");
             h.press("down");
             h.press(kSelect);
         },
         true, false},
        {"select again: the cursor stayed", [&] { h.press(kSelect); }, true, true},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        st.act();
        // A single frame is all the change gets to reach the settings, the mixer, the file and the
        // picture.
        h.advance(kFrame);
        EXPECT_EQ(h.app().playerSettings.isMusic, st.isMusic);
        EXPECT_EQ(h.app().playerSettings.isSound, st.isSound);
        EXPECT_EQ(mixer.isChannelPlaying(1), st.isMusic);
        const auto saved = savedSetting();
        ASSERT_TRUE(saved.is_object());
        // The fallback is the opposite of the expected value, so a key missing from the file fails
        // instead of passing unnoticed.
        EXPECT_EQ(saved.value("isMusic", !st.isMusic), st.isMusic);
        EXPECT_EQ(saved.value("isSound", !st.isSound), st.isSound);
        const std::string music = s->musicRow->check->path, sound = s->soundRow->check->path;
        // The leading slash matters: "uncheck.png" also contains "check.png", so without it the
        // switched-on test would match both pictures.
        EXPECT_NE(music.find(st.isMusic ? "/check.png" : "uncheck.png"), std::string::npos) << music;
        EXPECT_NE(sound.find(st.isSound ? "/check.png" : "uncheck.png"), std::string::npos) << sound;
    }
    EXPECT_TRUE(cursor().isShown());
    EXPECT_TRUE(s->isShown());
    // The music came back as the menu music, from its beginning.
    const auto plays = playsSince(0);
    // One play is the call at the top, the other the return after music was switched back on.
    // Toggling sound must not restart it.
    EXPECT_EQ(std::count(plays.begin(), plays.end(), "1:menu"), 2);
}

TEST_F(DialogTest, ResetConfirmationOkLeavesSettingsClosedCancelBringsThemBack) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "ok" : "cancel");
        // Sound is saved as off so that a reset is visible: OK brings it back to on, while cancel
        // leaves the saved off.
        h.app().playerSettings.isSound = false;
        ASSERT_TRUE(saved_state::saveSettings());
        int closed = 0;
        auto s = dialogs::newSettings(h.app(), nullptr, [&] { ++closed; });
        s->show();
        h.advance(kPopIn);
        tap(*s->btnResetData);
        // The settings dialog has to pop out before the confirmation pops in, so the wait covers
        // both in turn.
        h.advance(kPopOut + kPopIn);
        EXPECT_FALSE(s->isOpen());
        ASSERT_TRUE(s->resetConfirmation->isShown());
        EXPECT_EQ(s->resetConfirmation->buttonCount(), 2);
        tap(confirm ? *s->resetConfirmation->btnOk : *s->resetConfirmation->btnCancel);
        h.advance(kPopOut + kPopIn);
        EXPECT_FALSE(s->resetConfirmation->isOpen());
        // Cancel brings settings back along with its hold on the keys; after OK no dialog is left
        // holding them.
        EXPECT_EQ(s->isShown(), !confirm);
        EXPECT_EQ(key_controller::isDialogShown(), !confirm);
        EXPECT_EQ(savedSetting().value("isSound", confirm), confirm) << "only the OK resets";
        EXPECT_EQ(closed, 0);
        s->hide();
        h.advance(kPopOut);
        EXPECT_EQ(closed, 0) << "the close callback belongs to the close button";
        s->destroy();
        s->remove();
        // The confirmation is removed in its own right, after the settings dialog; s still owns
        // it, so the pointer is valid here.
        s->resetConfirmation->remove();
    }
}

TEST_F(DialogTest, SettingsCloseWithTheButtonOrEitherBackKey) {
    for (const char* how : {"button", "back", "deleteBack", kMappedBack}) {
        SCOPED_TRACE(how);
        int closed = 0;
        auto s = dialogs::newSettings(h.app(), nullptr, [&] { ++closed; });
        s->show();
        h.advance(kPopIn);
        // Compared as std::string because == on two const char* would compare addresses, not text.
        if (std::string(how) == "button")
            tap(*s->btnClose);
        else
            h.key(how, "down");
        // No release has been sent yet, so the close counted below comes from the key's press
        // alone.
        h.advance(kPopOut);
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(s->isOpen());
        // Lets the key go so that it is not still held when the next pass opens its dialog.
        h.key(how, "up");
        s->destroy();
        s->remove();
        s->resetConfirmation->remove();
    }
}

TEST_F(DialogTest, PauseBackKeyPressesResumeAndOnlyAReleaseAfterItsPressActs) {
    // The platform's back key resumes at once, as it is pressed; its release does nothing more.
    const struct {
        const char* key;
        // When true, the key goes down before the dialog is shown, and its later release must not
        // resume the game.
        bool downBeforeShow;
        // The platform key has already resumed by this point (1), while the mapped key waits for
        // its release (0).
        int resumesAtPress;
        int resumes;
    } cases[] = {{kMappedBack, false, 0, 1}, {"back", false, 1, 1}, {kMappedBack, true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.downBeforeShow ? " held while it opens" : ""));
        int resumes = 0;
        auto p = dialogs::newPause(h.app(), nullptr, [&] { ++resumes; }, {});
        if (c.downBeforeShow) h.key(c.key, "down");
        p->show();
        h.advance(kPopIn);
        if (!c.downBeforeShow) {
            h.key(c.key, "down");
            // The mapped key holds the resume button at 0.95 until released. The platform key has
            // acted already, so its button is at full size.
            EXPECT_FLOAT_EQ(p->btnResume->scaleX, c.resumesAtPress ? 1 : 0.95f) << "the pressed look";
            EXPECT_EQ(resumes, c.resumesAtPress);
        }
        h.key(c.key, "up");
        // This is the total, not an increase: for "back" it stays at the 1 reached on the press.
        EXPECT_EQ(resumes, c.resumes);
        EXPECT_FLOAT_EQ(p->btnResume->scaleX, 1);
        EXPECT_FALSE(cursor().isShown());
        EXPECT_TRUE(p->isShown()) << "level play hides it when it resumes";
        p->destroy();
        p->remove();
    }
}

TEST_F(DialogTest, PauseRestartsAfterItsPopOutAndGoesToTheMenuAtOnce) {
    int restarts = 0;
    auto p = dialogs::newPause(h.app(), nullptr, {}, [&] { ++restarts; });
    p->show();
    h.advance(kPopIn);
    tap(*p->btnReload);
    EXPECT_EQ(restarts, 0);
    h.advance(kPopOut);
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(key_controller::isDialogShown());

    // The same object is opened a second time, so its buttons have to work again after a completed
    // pop-out.
    p->show();
    h.advance(kPopIn);
    h.press("left");  // the cursor appears on the menu button
    h.press("left");  // and stays there
    h.advance(150);
    EXPECT_TRUE(cursorOn(*p->btnMenu));
    h.press(kSelect);
    // One frame is shorter than the pop-out, so the menu must open without waiting for it, unlike
    // the restart above.
    h.advance(kFrame);
    EXPECT_EQ(h.rt().scenes().currentName(), screens::MenuScene::kName);
}

// Stars come one by one at the tick rate over their dark places, then the final numbers and the buttons;
// keys only then. The places of the stars not earned stay dark.
TEST_F(DialogTest, ResultCountsTheStarsThenShowsTheNumbers) {
    h.app().progress = saved_state::defaultProgress({8});
    // World and level count from 1, while progress is indexed from 0, so this play's record is
    // progress[0].level[0].
    h.app().lastStarted.world = 1;
    h.app().lastStarted.level = 1;
    h.app().progress[0].level[0].score = 4321;  // this play's new best, recorded before the dialog
    for (int stars : {0, 2, 3}) {
        SCOPED_TRACE(stars);
        int nexts = 0;
        auto c = dialogs::newLevelResult(h.app(), nullptr, [&] { ++nexts; }, {});
        // Taken before show(), so the sound times measured from it include the 250 ms pop-in.
        const double start = h.rt().now();
        c->show(game::LevelResult::Won, stars, 4321);
        // About 350 ms in, ahead of the first tick at 250 + 350 = 600 ms, so the score still
        // stands at zero and keys must do nothing.
        h.advance(kPopIn + 100);
        EXPECT_EQ(c->textScore->text(), "00000");
        EXPECT_EQ(c->textHighScore->text(), "04321") << "the new best shows from the start";
        h.press("right");
        h.press(kSelect);
        EXPECT_FALSE(cursor().isShown()) << "keys are dead during the count";
        // One tick per star and one more for the final numbers. Two stars need 1050 ms, and the
        // 100 ms waited earlier remains as slack.
        h.advance(350 * (stars + 1));

        const auto complete = timesOf("count_complete", start);
        ASSERT_EQ(complete.size(), 1u);
        // With two stars the count ends near 250 + 3 * 350 = 1300 ms. The tolerance allows for the
        // frames on which the pop-in and the ticks begin.
        EXPECT_NEAR(complete[0], 250 + 350 * (stars + 1), 3 * kFrame);
        for (int k = 1; k <= 3; ++k) {
            const auto t = timesOf("star" + std::to_string(k), start);
            ASSERT_EQ(t.size(), k <= stars ? 1u : 0u) << "star" << k;
            if (!t.empty()) {
                // Star k sounds stars + 1 - k ticks before the end: with two stars, 700 ms and 350
                // ms. Pop-in delay cancels out in the difference, so no frame tolerance is needed.
                EXPECT_DOUBLE_EQ(complete[0] - t[0], 350 * (stars + 1 - k));
            }
            EXPECT_EQ(c->star[size_t(k - 1)]->alpha, k <= stars ? 1 : 0);
            EXPECT_TRUE(c->starEmpty[size_t(k - 1)]->isShownOnScreen()) << "the place of star " << k;
        }
        const auto plays = playsSince(start);
        EXPECT_NE(std::find(plays.begin(), plays.end(), "10:count_complete"), plays.end());
        EXPECT_EQ(c->textScore->text(), "04321");
        EXPECT_EQ(c->btnNext->alpha, 1);
        EXPECT_EQ(c->btnUpload->alpha, 0);
        EXPECT_EQ(c->lblTotalScore->alpha, 0);
        h.press("right");
        EXPECT_TRUE(cursorOn(*c->btnMenu));
        tap(*c->btnNext);
        h.advance(kPopOut);
        EXPECT_EQ(nexts, 1);
        c->destroy();
        c->remove();
        c->uploadDialog->remove();
    }
}

// The three variants; where next and upload share a place, the one shown takes the touch. A cancelled
// upload comes back to the same variant without counting again.
TEST_F(DialogTest, ResultVariantsAndTheReShowAfterACancelledUpload) {
    h.app().scores.add(777);
    const struct {
        game::LevelResult result;
        // Winning with this set gives the "COMPLETED" variant, which shares the total score and
        // upload button with a lost game.
        bool last;
        const char* title;
        // Chooses the expected layout: level score and next button when true, total score and
        // upload button when false.
        bool cleared;
    } cases[] = {
        {game::LevelResult::Won, false, "LEVEL CLEARED", true},
        {game::LevelResult::Lost, false, "GAME OVER", false},
        {game::LevelResult::Won, true, "COMPLETED", false},
    };
    for (const auto& v : cases) {
        SCOPED_TRACE(v.title);
        int nexts = 0;
        std::vector<game::LevelResult> replays;
        auto c = dialogs::newLevelResult(
            h.app(), nullptr, [&] { ++nexts; }, [&](game::LevelResult result) { replays.push_back(result); });
        c->show(v.result, v.cleared ? 2 : 0, 1500, v.last);
        // Three ticks cover the longest case, a win with two stars; the variants without stars
        // finish earlier.
        h.advance(kPopIn + 350 * 3 + kFrame);
        EXPECT_EQ(c->title->text(), v.title);
        EXPECT_EQ(c->lblScore->alpha, v.cleared ? 1 : 0);
        EXPECT_EQ(c->lblTotalScore->alpha, v.cleared ? 0 : 1);
        EXPECT_EQ(c->textTotalScore->text(), v.cleared ? "00000" : "00777");
        EXPECT_EQ(c->btnNext->alpha, v.cleared ? 1 : 0);
        EXPECT_EQ(c->btnUpload->alpha, v.cleared ? 0 : 1);

        // Taken after the count has ended, so the list of sounds checked further down leaves out
        // the first count.
        const double before = h.rt().now();
        tap(*c->btnNext);  // the shared place
        h.advance(kPopOut + kFrame + kPopIn + 400);
        EXPECT_EQ(nexts, v.cleared ? 1 : 0);
        EXPECT_EQ(c->uploadDialog->isShown(), !v.cleared);
        if (!v.cleared) {
            tap(*c->uploadDialog->btnCancel);
            // The extra 400 ms matters: a repeated count without stars would end 600 ms after the
            // dialog came back, so its sound would fall within this wait.
            h.advance(kPopOut + kFrame + kPopIn + 400);
            EXPECT_TRUE(c->isShown()) << "a cancelled upload brings the dialog back";
            EXPECT_EQ(c->title->text(), v.title);
            EXPECT_EQ(c->btnUpload->alpha, 1);
            EXPECT_EQ(c->textTotalScore->text(), "00777");
            // The two clicks are the taps on upload and on cancel; any sound of a count would make
            // the list longer.
            EXPECT_EQ(playsSince(before), (std::vector<std::string>{"2:click", "2:click"}))
                << "no second count";
            tap(*c->btnReload);
            h.advance(kPopOut);
            // The callback must come once and carry the result this dialog was shown with, even
            // after the detour through the upload dialog.
            EXPECT_EQ(replays, std::vector<game::LevelResult>{v.result});
        }
        c->destroy();
        c->remove();
        c->uploadDialog->remove();
    }
}

}  // namespace
