// The application as the start-up makes it, and one made after another.
#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <ctime>

#include "app/build_settings.h"
#include "common/key_controller.h"
#include "platform/device.h"
#include "ui/house_ads.h"
#include "support/game_harness.h"
#include "support/isolation.h"

namespace {

TEST(Application, LoadsTheDefaultsTheFontsAndThePlatformsNames) {
    testing_support::GameHarness h;
    game::Application& app = h.app();
    EXPECT_EQ(app.soundTable.extension, ".mp3");
    EXPECT_EQ(app.soundTable.names.size(), 21u);
    EXPECT_EQ(app.soundTable.names.front(), "click");
    EXPECT_EQ(app.soundTable.names.back(), "ingame1");
    ASSERT_EQ(key_controller::defaultMapping().size(), 6u);
    EXPECT_EQ(key_controller::defaultMapping()[4].name, "select");
    EXPECT_EQ(key_controller::defaultMapping()[4].keyName, "center");
    EXPECT_EQ(key_controller::defaultMapping()[5].keyName, "buttonX");
    EXPECT_DOUBLE_EQ(app.playerSettings.volumeMusic, 0.7);
    EXPECT_TRUE(app.playerSettings.isGamepad);
    EXPECT_FALSE(app.fonts.amameleta->mapping.empty());
    EXPECT_FALSE(app.fonts.pleasantly->mapping.empty());
    EXPECT_EQ(app.resolution, "1280x720");
    EXPECT_EQ(app.screenWidth, 1280);
    EXPECT_FALSE(app.lastStarted.world.has_value());
}

// Each test makes its own application: whatever the first one changed, the next one made in the same
// process starts from nothing of it.
TEST(Application, OneMadeAfterAnotherSharesNothingWithIt) {
    {
        testing_support::GameHarness first;
        game::Application& a = first.app();
        ASSERT_EQ(game::applicationOrNull(), &a);
        a.scores.add(500);
        a.scores.beginSubmit();
        a.lastStarted = {2, 5};
        a.playerSettings.language = "fr";
        a.gameData["Username"] = "Ann";
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        ASSERT_TRUE(key_controller::isMappingUsable());
        house_ads::setClock([] { return int64_t{5}; });
        ASSERT_EQ(house_ads::clockSeconds(), 5);
    }
    EXPECT_EQ(game::applicationOrNull(), nullptr);
    EXPECT_EQ(key_controller::currentState(), nullptr);

    testing_support::GameHarness second;
    game::Application& b = second.app();
    EXPECT_EQ(game::applicationOrNull(), &b);
    EXPECT_EQ(b.scores.total(), 0);
    EXPECT_EQ(b.scores.lastSent(), 0);
    EXPECT_FALSE(b.lastStarted.world.has_value());
    EXPECT_EQ(b.playerSettings.language, "en");
    EXPECT_TRUE(b.gameData.empty());
    EXPECT_EQ(key_controller::currentState(), b.keyControllerState.get());
    EXPECT_FALSE(key_controller::isMappingUsable()) << "the key mapping of the first";
    EXPECT_GE(house_ads::clockSeconds(), int64_t(std::time(nullptr)) - 1) << "the clock of the first";
}

}  // namespace

namespace {

TEST(Application, TheBuildSettingsComeFromTheSettingsFile) {
    testing_support::ServiceUrlForScope none(nullptr);  // the test program points every game test elsewhere
    testing_support::GameHarness h;
    const game::BuildSettings& s = h.app().settings;
    EXPECT_EQ(s.serviceBaseUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(s.socialWebPage, "http://127.0.0.1:8080/about") << "the page our service serves";
    ASSERT_EQ(s.publisherNotice.size(), 4u);
    EXPECT_EQ(s.publisherNotice[3], s.socialWebPage);
    EXPECT_EQ(s.interstitialAppId.size(), 24u);
    EXPECT_EQ(s.interstitialSignatureAndroid.size(), 40u);
}

// What a settings file says, and the address given for a run, end as addresses the game may use or as the
// built-in defaults; a page given as a path is a page of the service in use.
TEST(Application, BuildSettingsKeepOnlyWebAddresses) {
    const struct {
        const char* file;
        const char* forTheRun;
        const char* service;
        const char* page;
    } cases[] = {
        {R"({"serviceBaseUrl":"ftp://scores.example"})", "", "http://127.0.0.1:8080", ""},
        {R"({"serviceBaseUrl":"https://s.example/","socialWebPage":"/about"})", "", "https://s.example",
         "https://s.example/about"},
        {R"({"socialWebPage":"/about"})", "http://127.0.0.1:9999/", "http://127.0.0.1:9999",
         "http://127.0.0.1:9999/about"},
        {R"j({"socialWebPage":"javascript:alert(1)"})j", "", "http://127.0.0.1:8080", ""},
        {R"({"socialWebPage":"https://page.example/x"})", "", "http://127.0.0.1:8080",
         "https://page.example/x"},
        {R"({"serviceBaseUrl":7,"socialWebPage":["/about"]})", "", "http://127.0.0.1:8080", ""},
        {"[1, 2]", "", "http://127.0.0.1:8080", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const game::BuildSettings s = game::readBuildSettings(c.file, c.forTheRun);
        EXPECT_EQ(s.serviceBaseUrl, c.service);
        EXPECT_EQ(s.socialWebPage, c.page);
    }
    const game::BuildSettings s =
        game::readBuildSettings(R"({"socialWebPage":"/about","publisherNotice":["(c) us","{webPage}"]})", "");
    EXPECT_EQ(s.publisherNotice, (std::vector<std::string>{"(c) us", "http://127.0.0.1:8080/about"}));
    EXPECT_EQ(game::readBuildSettings(std::nullopt, nullptr).serviceBaseUrl, "http://127.0.0.1:8080");
}

TEST(Application, TheServiceAddressCanBeGivenForARunButOnlyOverHttp) {
    struct Case {
        const char* given;
        const char* taken;
    };
    for (Case c :
         {Case{"http://127.0.0.1:9999/", "http://127.0.0.1:9999"},
          Case{"HTTPS://scores.example", "HTTPS://scores.example"},
          Case{"file:///etc/passwd", "http://127.0.0.1:8080"},
          Case{"javascript:alert(1)", "http://127.0.0.1:8080"}, Case{"http://a b", "http://127.0.0.1:8080"},
          Case{"http://", "http://127.0.0.1:8080"}, Case{"http:///", "http://127.0.0.1:8080"}}) {
        SCOPED_TRACE(c.given);
        testing_support::ServiceUrlForScope given(c.given);
        testing_support::GameHarness h;
        EXPECT_EQ(h.app().settings.serviceBaseUrl, c.taken);
        EXPECT_EQ(h.app().service->identity().baseAddress, c.taken);  // each application has its own client
    }
}

}  // namespace

namespace {

TEST(Application, SoundsAreLookedUpAsOggOnlyOnWinPhoneAndMissingNamesAreEmpty) {
    for (const char* platform : {"WinPhone", "Android"}) {
        testing_support::Harness h;
        h.rt().device().setPlatformName(platform);
        game::Application app;
        EXPECT_EQ(app.soundTable.extension, std::string(platform) == "WinPhone" ? ".ogg" : ".mp3")
            << platform;
        EXPECT_EQ(app.platformName, platform);
        EXPECT_EQ(app.deviceName, "");
    }
}

}  // namespace
