// The shared state as the start-up loads it.
#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device.h"
#include "app/build_settings.h"
#include "support/game_harness.h"
#include "support/isolation.h"

namespace {

// Checks what an application holds right after start-up: default settings, fonts, key names, the
// platform's names and the addresses it will use. Most tests build a harness, which loads the
// state, and then only read it. The address rules are also tested directly on readBuildSettings,
// with the file's text and the run's address passed in. Anything that steers loading, such as a
// service address or a platform name, has to be set before the application is constructed.
TEST(Global, LoadsTheDefaultsTheFontsAndThePlatformsNames) {
    testing_support::GameHarness h;
    game::Global& g = h.g();
    EXPECT_EQ(g.ext_audio, ".mp3");
    EXPECT_EQ(g.list_audio.size(), 21u);
    EXPECT_EQ(g.list_audio.front(), "click");
    EXPECT_EQ(g.list_audio.back(), "ingame1");
    // ASSERT rather than EXPECT: the lines below index up to 5, which must not run on a shorter
    // list.
    ASSERT_EQ(g.key_controller.size(), 6u);
    EXPECT_EQ(g.key_controller[4].name, "select");
    EXPECT_EQ(g.key_controller[4].keyName, "center");
    EXPECT_EQ(g.key_controller[5].keyName, "buttonX");
    EXPECT_DOUBLE_EQ(g.setting.volumeMusic, 0.7);
    EXPECT_TRUE(g.setting.isGamepad);
    EXPECT_FALSE(g.bmf.amameleta->mapping.empty());
    EXPECT_FALSE(g.bmf.pleasantly->mapping.empty());
    EXPECT_EQ(h.app().resolution, "1280x720");
    EXPECT_EQ(h.app().screenWidth, 1280);
    EXPECT_FALSE(g.World.has_value());
}

}  // namespace

namespace {

TEST(Global, TheBuildSettingsComeFromTheSettingsFile) {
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
TEST(Global, BuildSettingsKeepOnlyWebAddresses) {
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
    // The placeholder in the notice becomes the resolved page, not the "/about" written in the
    // file.
    const game::BuildSettings s =
        game::readBuildSettings(R"({"socialWebPage":"/about","publisherNotice":["(c) us","{webPage}"]})", "");
    EXPECT_EQ(s.publisherNotice, (std::vector<std::string>{"(c) us", "http://127.0.0.1:8080/about"}));
    // No file and no address for the run still leaves a usable default.
    EXPECT_EQ(game::readBuildSettings(std::nullopt, nullptr).serviceBaseUrl, "http://127.0.0.1:8080");
}

TEST(Global, TheServiceAddressCanBeGivenForARunButOnlyOverHttp) {
    struct Case {
        const char* given;
        const char* taken;
    };
    // The scheme is matched whatever its case and kept as typed, and a trailing slash is dropped.
    // Another scheme, a space, or nothing after the slashes gives the default address.
    for (Case c :
         {Case{"http://127.0.0.1:9999/", "http://127.0.0.1:9999"},
          Case{"HTTPS://scores.example", "HTTPS://scores.example"},
          Case{"file:///etc/passwd", "http://127.0.0.1:8080"},
          Case{"javascript:alert(1)", "http://127.0.0.1:8080"}, Case{"http://a b", "http://127.0.0.1:8080"},
          Case{"http://", "http://127.0.0.1:8080"}, Case{"http:///", "http://127.0.0.1:8080"}}) {
        SCOPED_TRACE(c.given);
        // Declared before the harness, because the address is read while the harness builds the
        // application.
        testing_support::ServiceUrlForScope given(c.given);
        testing_support::GameHarness h;
        EXPECT_EQ(h.app().settings.serviceBaseUrl, c.taken);
        EXPECT_EQ(h.app().service->identity().baseAddress, c.taken);  // each application has its own client
    }
}

}  // namespace

namespace {

TEST(Global, SoundsAreLookedUpAsOggOnlyOnWinPhoneAndMissingNamesAreEmpty) {
    for (const char* platform : {"WinPhone", "Android"}) {
        testing_support::Harness h;
        // The name must be set before the application below is constructed, as the audio extension
        // is chosen from it then: ".ogg" for WinPhone, ".mp3" for Android.
        h.rt().device().setPlatformName(platform);
        game::Application app;
        EXPECT_EQ(app.global.ext_audio, std::string(platform) == "WinPhone" ? ".ogg" : ".mp3") << platform;
        EXPECT_EQ(app.platformName, platform);
        // This test sets no device name, and the application then holds an empty string.
        EXPECT_EQ(app.deviceName, "");
    }
}

}  // namespace
