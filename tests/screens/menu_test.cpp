// The main menu: the key cursor's first press, the idle hint, holding a key to reach the key setup screen,
// and the exit confirmation.
#include "screens/menu.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/application.h"
#include "platform/device.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "screens/credits.h"
#include "screens/leaderboard.h"
#include "support/ads_service.h"
#include "support/harness.h"
#include "screens/key_setup.h"
#include "screens/level_select.h"

namespace {

const char* const kSavedKeys =
    R"([{"name":"left","keyName":"left","keyCode":1},{"name":"right","keyName":"right","keyCode":2},)"
    R"({"name":"up","keyName":"up","keyCode":3},{"name":"down","keyName":"down","keyCode":4},)"
    R"({"name":"select","keyName":"center","keyCode":5},{"name":"back","keyName":"buttonX","keyCode":6}])";

// The real start-up with a saved key mapping, up to the frame in which the menu has shown.
struct Menu : ::testing::Test {
    std::unique_ptr<testing_support::Harness> run;
    std::vector<std::string> opened;  // links handed to the browser
    double shownAt = 0;
    void SetUp() override { boot(); }
    void boot() {
        run.reset();
        run = std::make_unique<testing_support::Harness>();
        std::ofstream(h().docs() / "key_setup.sys") << kSavedKeys;
        opened.clear();
        h().rt().device().setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        startup::startApplication(h().rt());
        for (int i = 0; i < 200 && h().rt().scenes().currentName() != screens::MenuScene::kName; ++i)
            h().frames(1);
        ASSERT_NE(menu(), nullptr);
        shownAt = h().rt().now();
    }
    testing_support::Harness& h() { return *run; }
    screens::MenuScene* menu() { return dynamic_cast<screens::MenuScene*>(h().rt().scenes().current()); }
    cursor::Cursor& cursor() { return game::application().cursor; }
    void advanceTo(double sinceShown) { h().advance(shownAt + sinceShown - h().rt().now()); }
    platform::Point centre(const platform::DisplayObject& o) { return focus::KeyFocus::centre(o); }
    void tapOn(const platform::DisplayObject& o) { h().tap(centre(o).x, centre(o).y); }
};

TEST_F(Menu, TheFirstArrowOnlyShowsTheCursorOnPlay) {
    for (const char* first : {"left", "right", "up", "down"}) {
        SCOPED_TRACE(first);
        boot();
        h().press(first);
        h().advance(200);
        EXPECT_TRUE(cursor().isShown());
        EXPECT_EQ(menu()->keyFocus.current, 3);
        EXPECT_EQ(cursor().cursor->x, centre(*menu()->btnPlay).x);
        EXPECT_EQ(cursor().cursor->y, centre(*menu()->btnPlay).y);
        const std::pair<int, platform::DisplayObject*> lefts[] = {{2, menu()->btnLeaderboard.get()},
                                                                  {1, menu()->btnFacebook.get()},
                                                                  {1, menu()->btnFacebook.get()}};
        for (const auto& [index, button] : lefts) {
            h().press("left");
            h().advance(200);
            EXPECT_EQ(menu()->keyFocus.current, index);
            EXPECT_EQ(cursor().cursor->x, centre(*button).x);
        }
    }
}

// The social button and the credits' web address lead to the game's page on the service the game talks to,
// and that service serves it.
TEST_F(Menu, TheSocialButtonAndTheCreditsLeadToThePageOurServiceServes) {
    testing_support::AdsService service(nlohmann::json::object());
    ASSERT_TRUE(service.running());
    const std::string before = std::getenv("GEMFALL_SERVICE_URL") ? std::getenv("GEMFALL_SERVICE_URL") : "";
    ::setenv("GEMFALL_SERVICE_URL", service.url().c_str(), 1);
    boot();
    ::setenv("GEMFALL_SERVICE_URL", before.c_str(), 1);
    const std::string page = service.url() + "/about";
    tapOn(*menu()->btnFacebook);
    ASSERT_EQ(opened, std::vector<std::string>{page});
    EXPECT_EQ(game::application().settings.publisherNotice.back(), page);

    int status = 0;
    std::string body;
    h().rt().http().get(page, [&](const platform::HttpResponse& r) {
        status = r.status;
        body = r.body;
    });
    ASSERT_TRUE(testing_support::waitFor(h(), [&] { return status != 0; }));
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("<title>Gemfall"), std::string::npos);
}

// A new player looks at the screen for a while between keys. The cursor hid itself after five seconds and
// the next key only showed it again, so at that pace no arrow ever moved and select never pressed.
TEST_F(Menu, KeysStillActAfterTheLongLooksOfANewPlayer) {
    constexpr double kLook = 8000;
    h().press("right");
    h().advance(kLook);
    h().press("right");
    h().advance(kLook);
    EXPECT_EQ(menu()->keyFocus.current, 4) << "the second arrow moves on from play";
    h().press("left");
    h().advance(kLook);
    EXPECT_TRUE(cursor().isShown());
    h().press("center");
    for (int i = 0; i < 60 && h().rt().scenes().currentName() == screens::MenuScene::kName; ++i)
        h().frames(1);
    EXPECT_EQ(h().rt().scenes().currentName(), screens::LevelSelectScene::kName) << "select presses play";
}

TEST_F(Menu, TheHintComesAfterFiveIdleSecondsUnlessAButtonWasTouched) {
    for (bool touchFirst : {false, true}) {
        SCOPED_TRACE(touchFirst);
        boot();
        if (touchFirst) {
            advanceTo(1000);
            tapOn(*menu()->btnFacebook);
            // The social application's link is not a web address, so the page opens in the browser.
            EXPECT_EQ(opened, std::vector<std::string>{game::application().settings.socialWebPage});
        }
        const struct {
            double at;
            float alpha;
            bool isShow;
        } checks[] = {
            {4950, 0, false}, {5450, 1, true}, {10350, 1, true}, {10450, -1, false}, {10850, 0, false}};
        for (const auto& c : checks) {
            advanceTo(c.at);
            SCOPED_TRACE(c.at);
            EXPECT_EQ(menu()->isHintShown, c.isShow && !touchFirst);
            if (c.alpha >= 0) {
                EXPECT_FLOAT_EQ(menu()->hint->alpha, touchFirst ? 0 : c.alpha);
            }
        }
        EXPECT_EQ(menu()->hintText->text(), "Press and hold any key to configure keys");
    }
}

TEST_F(Menu, AKeyHeldTwoSecondsOpensTheNoticeThenThreeMoreOpenTheKeySetup) {
    auto& box = *menu()->messageDialog;
    h().key("left", "down");
    h().advance(1900);
    EXPECT_FALSE(box.isOpen());
    h().advance(150);
    EXPECT_TRUE(box.isOpen());  // while the key is still down
    EXPECT_EQ(box.buttonCount(), 1);
    EXPECT_EQ(box.title->text(), "NOTICE");
    EXPECT_EQ(box.message->text(), "Hold any key for 3 seconds to setup the keys");
    h().key("left", "up");
    h().advance(300);

    h().key("right", "down");
    EXPECT_EQ(menu()->countdownText->text(), "3");
    h().advance(1000);
    EXPECT_EQ(menu()->countdownText->text(), "2");
    h().advance(1000);
    EXPECT_EQ(menu()->countdownText->text(), "1");
    h().key("right", "up");  // let go early: the count stops
    EXPECT_EQ(menu()->countdownText->text(), "");
    h().advance(3000);
    EXPECT_EQ(h().rt().scenes().currentName(), screens::MenuScene::kName);

    const auto count = menu()->countdownText;  // the menu goes in the frame that counts 0
    h().key("right", "down");
    h().advance(2950);
    EXPECT_EQ(count->text(), "1");
    h().advance(100);
    EXPECT_EQ(count->text(), "0");
    EXPECT_EQ(h().rt().scenes().currentName(), screens::KeySetupScene::kName);
    h().key("right", "up");  // the release belongs to the old screen and starts nothing on the new one
    h().advance(100);
    EXPECT_EQ(h().rt().scenes().currentName(), screens::KeySetupScene::kName);
}

// Back opens the exit confirmation, back again closes it; OK quits, cancel does not.
TEST_F(Menu, TheExitConfirmation) {
    const struct {
        const char* backKey;  // the platform's back key, its desktop stand-in, or the key mapped to "back"
        const char* answer;
        bool quits;
    } cases[] = {
        {"back", "ok", true}, {"deleteBack", "ok", true}, {"buttonX", "ok", true}, {"back", "cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.backKey) + " " + c.answer);
        boot();
        auto& box = *menu()->messageDialog;
        h().press(c.backKey);
        h().advance(300);
        ASSERT_TRUE(box.isShown());
        EXPECT_TRUE(menu()->exitConfirmationShown);
        EXPECT_EQ(box.buttonCount(), 2);
        EXPECT_EQ(box.title->text(), "EXIT");
        EXPECT_EQ(box.message->text(), "Are you sure you want to quit game?");
        h().press(c.backKey);
        h().advance(100);
        EXPECT_FALSE(box.isOpen());
        EXPECT_FALSE(menu()->exitConfirmationShown);
        h().press(c.backKey);
        h().advance(300);
        ASSERT_TRUE(box.isShown());
        tapOn(std::string(c.answer) == "ok" ? *box.btnOk : *box.btnCancel);
        h().advance(100);
        EXPECT_EQ(h().rt().device().quitRequested(), c.quits);
        EXPECT_FALSE(box.isOpen());
        if (!c.quits) {
            EXPECT_FALSE(menu()->exitConfirmationShown);
        }
    }
}

TEST_F(Menu, TheLeaderboardButtonOpensTheLeaderboardAndCloseOrEitherBackKeyReturns) {
    for (const char* leave : {"close", "back", "buttonX"}) {
        SCOPED_TRACE(leave);
        boot();
        // Offline, with the lists of an earlier visit: no notice stands in the way.
        game::application().service = testing_support::serviceClient(h(), "http://127.0.0.1:1");
        for (const leaderboard::Tab& tab : leaderboard::kTabs)
            std::ofstream(h().docs() / tab.cacheFile) << "0*Ann#1#5#2026-12-25#Wifi#Phone#Linux";
        tapOn(*menu()->btnLeaderboard);
        h().advance(1000);
        ASSERT_TRUE(testing_support::settle(h()));
        auto* board = dynamic_cast<screens::LeaderboardScene*>(h().rt().scenes().current());
        ASSERT_NE(board, nullptr);
        ASSERT_NE(board->board[0].listView, nullptr);
        if (std::string(leave) == "close")
            tapOn(*board->btnClose);
        else
            h().press(leave);
        h().advance(1000);
        ASSERT_NE(menu(), nullptr);
        EXPECT_FALSE(menu()->messageDialog->isOpen());
    }
}

// The credits overlay over the menu: what it shows, what closes it, and what it leaves to the menu.
struct Credits : Menu {
    screens::CreditsScene* credits() {
        return dynamic_cast<screens::CreditsScene*>(h().rt().scenes().overlay());
    }
    void open() {
        tapOn(*menu()->btnCredits);
        h().advance(100);
        ASSERT_NE(credits(), nullptr);
        ASSERT_TRUE(key_controller::isOverlayShown());
    }
};

TEST_F(Credits, ShowTheVersionAndThePublisherNotice) {
    open();
    EXPECT_EQ(credits()->version->text(), "Version 1.0.0");
    EXPECT_EQ(credits()->title->text(), "CREDITS");
    const auto& notice = game::application().settings.publisherNotice;
    ASSERT_EQ(notice.size(), 4u);
    EXPECT_EQ(credits()->publisher->text(),
              notice[0] + "\n" + notice[1] + "\n" + notice[2] + "\n" + notice[3]);
    // Touches on the dimmed area, even over the menu's buttons, do nothing.
    h().tap(100, 100);
    tapOn(*menu()->btnFacebook);
    tapOn(*menu()->btnSettings);
    h().advance(500);
    EXPECT_NE(credits(), nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(key_controller::isDialogShown());
}

TEST_F(Credits, CloseWithTheButtonTheBackKeysOrSelectOnTheButton) {
    const std::vector<std::vector<std::string>> ways = {
        {"close button"}, {"back"}, {"deleteBack"}, {"buttonX"}, {"right", "center"}, {"up", "center"}};
    for (const auto& keys : ways) {
        SCOPED_TRACE(keys.back());
        boot();
        open();
        if (keys[0] == "close button") {
            tapOn(*credits()->btnClose);
        } else {
            for (const auto& k : keys) h().press(k);
        }
        h().advance(100);
        EXPECT_EQ(credits(), nullptr);
        EXPECT_FALSE(key_controller::isOverlayShown());
        EXPECT_TRUE(key_controller::isOnTop(*menu()));
        EXPECT_FALSE(
            menu()->exitConfirmationShown);  // the back key closed the credits and asked nothing more
    }
    // Select alone, with no cursor shown, closes nothing.
    boot();
    open();
    h().press("center");
    h().advance(100);
    EXPECT_NE(credits(), nullptr);
}

// The hold notice opened under the credits, out of sight, and took the keys: the credits could not be closed
// with a key. A key held before the credits opened must not bring it either.
TEST_F(Credits, AKeyHeldUnderTheCreditsOpensNoHiddenNotice) {
    for (bool heldBefore : {false, true}) {
        SCOPED_TRACE(heldBefore ? "held since the menu" : "held on the credits");
        boot();
        if (heldBefore) h().key("left", "down");
        open();
        if (!heldBefore) h().key("left", "down");
        h().advance(screens::MenuScene::kNoticeHoldMs + 3000);
        EXPECT_FALSE(menu()->holdNoticeOpened);
        EXPECT_FALSE(menu()->messageDialog->isOpen());
        EXPECT_TRUE(key_controller::isOnTop(*credits()));
        h().key("left", "up");
        h().press("buttonX");
        h().advance(100);
        EXPECT_EQ(credits(), nullptr) << "the mapped back key closes the credits";
    }
}

// The window takes another shape while the credits are open: the panel keeps its proportions on screen,
// as every other framed panel does.
TEST_F(Credits, ThePanelFollowsAWindowReshapeWhileOpen) {
    open();
    for (auto [w, hgt] : {std::pair{2560, 1080}, {1024, 768}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(hgt));
        h().rt().setWindowPixelSize(w, hgt);
        h().frames(1);
        const float cx = 1280.f / static_cast<float>(w), cy = 720.f / static_cast<float>(hgt);
        const platform::Group& panel = *credits()->panel;
        EXPECT_NEAR((panel.scaleX / cx) / (panel.scaleY / cy), 1, 1e-4f);
    }
}

}  // namespace

namespace {

// The window takes another shape while the menu is open: its art, the cursor and screens built later
// keep their proportions on screen (scale on each axis times the pixels per unit there are equal).
TEST_F(Menu, ArtKeepsItsProportionsWhenTheWindowChangesShapeWhileOpen) {
    auto onScreen = [](const platform::DisplayObject& o, float cx, float cy) {
        return (o.scaleX / cx) / (o.scaleY / cy);
    };
    for (auto [w, hgt] : {std::pair{2560, 1080}, {1024, 768}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(hgt));
        h().rt().setWindowPixelSize(w, hgt);
        h().frames(1);
        const float cx = 1280.f / static_cast<float>(w), cy = 720.f / static_cast<float>(hgt);
        EXPECT_NEAR(onScreen(*menu()->buttonBar, cx, cy), 1, 1e-4f);
        EXPECT_NEAR(onScreen(*cursor().cursor, cx, cy), 1, 1e-4f);
    }
    EXPECT_FLOAT_EQ(menu()->buttonBar->scaleX, 1);
    EXPECT_FLOAT_EQ(menu()->buttonBar->scaleY, 1);
}

}  // namespace
