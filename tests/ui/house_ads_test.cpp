// House ads against the real publisher service (configurations written by the test) and a hostile server:
// what is downloaded, when an ad shows, the rotation and its limit, the placements, the close button and
// the forced ad.
#include "ui/house_ads.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <limits>
#include <thread>

#include "ui/interstitial.h"
#include "common/key_controller.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/headless_backend.h"
#include "platform/render.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "game/play_controller.h"
#include "game/play_request.h"
#include "screens/play_screen.h"
#include "support/isolation.h"
#include "support/ads_service.h"
#include "support/harness.h"
#include "screens/key_setup.h"
#include "screens/menu.h"

namespace {

using nlohmann::json;
using testing_support::AdsService;

json adsConfig(json status, std::vector<std::string> pictures, json count = -1,
               const std::string& placement = "centercenter") {
    std::vector<std::string> links;
    for (size_t i = 0; i < pictures.size(); ++i) links.push_back("/about?ad=" + std::to_string(i + 1));
    return {{"statusads", status}, {"count", count},           {"vitri", placement}, {"img", pictures},
            {"link", links},       {"btnclose", "closex.png"}, {"oxclose", 0},   {"oyclose", 0}};
}

struct Ads : ::testing::Test {
    testing_support::Harness h;
    std::unique_ptr<AdsService> service;
    std::vector<std::string> opened;
    int64_t seconds = 1000;

    void SetUp() override {
        house_ads::setClock([this] { return seconds; });
        h.rt().device().setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Starts the service with the configuration and lets the game fetch everything.
    void start(const json& config, bool showWhenReady = false) {
        service = std::make_unique<AdsService>(config);
        ASSERT_TRUE(service->running());
        house_ads::downloadAds(testing_support::serviceClient(h, service->url()), showWhenReady);
        ASSERT_TRUE(testing_support::settle(h));
    }
    bool has(const std::string& name) { return h.rt().files().exists(name, platform::BaseDir::Documents); }
    std::shared_ptr<house_ads::AdObject> ad() { return house_ads::objectAds(); }
    void tapOn(const platform::DisplayObject& o) {
        const platform::Bounds b = o.screenBounds();
        h.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
};

TEST_F(Ads, StatusZeroDownloadsNothingAndShowsNothing) {
    start(adsConfig(0, {"ads1.png", "ads2.png"}));
    EXPECT_FALSE(has("closex.png"));
    EXPECT_FALSE(has("ads1.png"));
    house_ads::showAds(3);
    house_ads::showAdsMenu(3);
    h.advance(1000);
    EXPECT_EQ(ad(), nullptr);
    // Uploads still report the fixed values.
    EXPECT_EQ(service_client::kPhone, 0);
    EXPECT_EQ(service_client::kTelco, "Wifi");
}

TEST_F(Ads, RotationCountsTowardsTheLimitOfTheRun) {
    // Numbers may come as numeric texts.
    start(adsConfig("1", {"ads1.png", "ads2.png", "ads3.png"}, "2"));
    ASSERT_TRUE(has("closex.png") && has("ads1.png") && has("ads2.png") && has("ads3.png"));
    house_ads::showAds(3);
    auto first = ad();
    ASSERT_NE(first, nullptr);
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_TRUE(first->isShown);
    EXPECT_EQ(first->alpha, 1.f);
    seconds += 3;
    h.advance(3000);
    auto second = ad();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(second->adPicture->path, first->adPicture->path);  // a drawn ad leaves the deck
    EXPECT_EQ(house_ads::shownCount(), 2);
    h.advance(3000 + 2 * house_ads::kEffectMs);
    EXPECT_EQ(ad(), nullptr);
    EXPECT_FALSE(house_ads::isBusy());
    house_ads::showAds(3);
    h.advance(100);
    EXPECT_EQ(ad(), nullptr);
    EXPECT_EQ(house_ads::shownCount(), 2);
}

TEST_F(Ads, StatusTwoShowsAtAboutHalfOfTheResults) {
    start(adsConfig(2, {"ads1.png", "ads2.png"}));
    int shown = 0;
    const int results = 200;
    for (int i = 0; i < results; ++i, ++seconds) {
        house_ads::showAds(3);
        if (ad()) {
            ++shown;
            house_ads::hideAds({.immediately = true});
        }
        ASSERT_EQ(ad(), nullptr);
    }
    EXPECT_GT(shown, results * 35 / 100);
    EXPECT_LT(shown, results * 65 / 100);
}

TEST_F(Ads, ASinglePictureStaysUntilClosedAndItsTapOpensTheLink) {
    start(adsConfig(1, {"ads2.png"}));
    house_ads::showAds(3);
    auto only = ad();
    ASSERT_NE(only, nullptr);
    h.advance(10000);
    EXPECT_EQ(ad(), only);
    EXPECT_EQ(house_ads::shownCount(), 1);
    tapOn(*only->adPicture);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], service->url() + "/about?ad=1");
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_EQ(ad(), nullptr);
    // The deck never shrinks with one ad: it comes again at the next result.
    house_ads::showAds(3);
    EXPECT_NE(ad(), nullptr);
}

TEST_F(Ads, TheForcedAdComesByItselfAndCannotBeClosed) {
    start(adsConfig(-9, {"ads1.png", "ads2.png"}));
    auto forced = ad();
    ASSERT_NE(forced, nullptr);
    h.advance(house_ads::kEffectMs + 50);
    house_ads::hideAds();
    tapOn(*forced->btnClose);
    h.advance(10000);
    EXPECT_EQ(ad(), forced);
    EXPECT_EQ(house_ads::shownCount(), 1);  // no rotation
    tapOn(*forced->adPicture);
    tapOn(*forced->adPicture);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(ad(), forced);
}

TEST_F(Ads, AMenuBuiltBeforeTheForcedPicturesArriveCancelsTheWaitingShow) {
    service = std::make_unique<AdsService>(adsConfig(-9, {"ads1.png", "ads2.png"}));
    house_ads::downloadAds(testing_support::serviceClient(h, service->url()), false);
    // The close button arrives first and starts the picture downloads, which come a frame later at the
    // earliest: the menu is built in between.
    ASSERT_TRUE(testing_support::waitFor(h, [] { return house_ads::isBusy(); }));
    house_ads::hideAds();
    house_ads::showAdsMenu(3);  // the pictures are not in yet
    ASSERT_TRUE(testing_support::settle(h));
    h.advance(1000);
    EXPECT_EQ(ad(), nullptr);
    house_ads::hideAds();
    house_ads::showAdsMenu(3);  // the next menu
    EXPECT_NE(ad(), nullptr);
}

// On an upright screen a landscape picture is wider than the screen.
TEST(AdsUpright, APictureWiderThanTheScreenPullsTheCloseButtonBack) {
    testing_support::Harness h(platform::RuntimeOptions{.screenWidth = 720, .screenHeight = 1280});
    AdsService service(adsConfig(1, {"wide.png"}, -1, "topleft"));
    service.writePicture("wide.png", 1000, 300);
    house_ads::downloadAds(testing_support::serviceClient(h, service.url()), false);
    ASSERT_TRUE(testing_support::settle(h));
    house_ads::showAds(3);
    ASSERT_NE(house_ads::objectAds(), nullptr);
    h.advance(house_ads::kEffectMs + 50);
    const float kx = h.rt().screenWidth() / 720;
    const platform::Bounds b = house_ads::objectAds()->btnClose->screenBounds();
    EXPECT_NEAR(b.xMax, h.rt().screenWidth() - 10 * kx, 0.5);
    EXPECT_NEAR(b.yMin, 10 * kx, 0.5);
}

TEST_F(Ads, TheCloseButtonPressedMovedOffAndReleasedLeavesTheAd) {
    start(adsConfig(1, {"ads1.png"}));
    house_ads::showAds(3);
    auto shown = ad();
    ASSERT_NE(shown, nullptr);
    h.advance(house_ads::kEffectMs + 50);
    auto& close = *shown->btnClose;
    const platform::Bounds b = close.screenBounds();
    const float cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
    h.touch("began", cx, cy);
    EXPECT_FLOAT_EQ(close.scaleX, shown->closeScaleX - house_ads::kClosePressShrink);
    h.touch("moved", cx - 300, cy + 300);
    EXPECT_FLOAT_EQ(close.scaleX, shown->closeScaleX);
    h.touch("moved", cx, cy);
    EXPECT_FLOAT_EQ(close.scaleX, shown->closeScaleX - house_ads::kClosePressShrink);
    h.touch("moved", cx - 300, cy + 300);
    h.touch("ended", cx - 300, cy + 300);
    h.advance(1000);
    EXPECT_EQ(ad(), shown);
    EXPECT_FLOAT_EQ(close.scaleX, shown->closeScaleX);
    EXPECT_TRUE(opened.empty());  // the release fell on the picture, but the touch was the button's
    tapOn(close);
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_EQ(ad(), nullptr);
}

TEST_F(Ads, TheCloseButtonIsDeadWhileTheAdComesIn) {
    start(adsConfig(1, {"ads1.png"}));
    house_ads::showAds(3);
    ASSERT_NE(ad(), nullptr);
    h.frames(2);
    ASSERT_TRUE(ad()->isMoving);
    tapOn(*ad()->btnClose);
    h.advance(1000);
    EXPECT_NE(ad(), nullptr);
}

// A server that answers what it was told to, for the failures the real service never makes.
struct HostileServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string config;
    testing_support::TempDir pictures;
    HostileServer() {
        server.Get("/api/getphone/ads.php", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(config, "application/json");
        });
        server.Get("/missing.png", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.set_mount_point("/p", pictures.path().string());
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostileServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST_F(Ads, BrokenPicturesAreNotShownAndLeaveNoFile) {
    HostileServer bad;
    std::filesystem::copy_file(std::filesystem::path(GEMFALL_SERVICE_ADS_DIR) / "closex.png",
                               bad.pictures.path() / "closex.png");
    std::filesystem::copy_file(std::filesystem::path(GEMFALL_SERVICE_ADS_DIR) / "ads3.png",
                               bad.pictures.path() / "good.png");
    std::ofstream(bad.pictures.path() / "garbage.png") << "\x89PNG\r\n\x1a\n this is no picture";
    // The service sends its lists as "~"-separated text.
    json config = adsConfig(1, {});
    config["img"] = bad.url() + "/p/garbage.png~" + bad.url() + "/missing.png~" + bad.url() + "/p/good.png~" +
                    bad.url() + "/p/huge.png";
    config["link"] = "/a~/b~/c~/d";
    testing_support::writePng(bad.pictures.path() / "huge.png", 5000, 2);  // too large to decode
    config["btnclose"] = bad.url() + "/p/closex.png";
    bad.config = config.dump();
    house_ads::downloadAds(testing_support::serviceClient(h, bad.url()), false);
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_TRUE(has("closex.png"));
    EXPECT_FALSE(has("ads1.png"));
    EXPECT_FALSE(has("ads2.png"));
    EXPECT_TRUE(has("ads3.png"));
    EXPECT_FALSE(has("ads4.png"));
    for (const auto& entry : std::filesystem::directory_iterator(h.docs()))
        EXPECT_TRUE(entry.path().extension() == ".png") << entry.path();  // no half file
    // Only the good ad ever shows; drawing a broken one shows nothing.
    for (int i = 0; i < 20; ++i, ++seconds) {
        house_ads::showAds(3);
        if (auto shown = ad()) {
            EXPECT_EQ(std::filesystem::path(shown->adPicture->path).filename(), "ads3.png");
            house_ads::hideAds({.immediately = true});
        }
    }
}

// A picture passes only when it decodes whole within a screenful; what fails never takes a name, a place on
// screen or a touch, even forced and declaring a size that covers the screen.
TEST(AdPictures, APictureThatDoesNotDecodeWithinAScreenfulIsNeverShownNorTouched) {
    HostileServer bad;
    const auto p = bad.pictures.path();
    std::filesystem::copy_file(std::filesystem::path(GEMFALL_SERVICE_ADS_DIR) / "closex.png",
                               p / "closex.png");
    testing_support::writePng(p / "whole.png", 800, 800);
    {
        std::ifstream in(p / "whole.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(p / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 800, 32, SDL_PIXELFORMAT_RGB24);
        IMG_SaveJPG(surface, (p / "whole.jpg").c_str(), 80);
        SDL_FreeSurface(surface);
        std::ifstream in(p / "whole.jpg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(p / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    }
    // A JPEG start and a frame header of 800 x 800, and nothing behind them.
    std::ofstream(p / "fake.jpg", std::ios::binary) << std::string(
        "\xff\xd8\xff\xc0\x00\x11\x08\x03\x20\x03\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
    // The same header before a drawing that another of SDL_image's decoders would take, when left to guess.
    std::ofstream(p / "drawing.jpg", std::ios::binary)
        << "\xff\xd8\xff\xc0\x01\x11\x08\x03\x20\x03\x20"  // no zero byte before the drawing
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800">)"
        << R"(<rect width="800" height="800" fill="red"/></svg>)"
        << "\xff\xd9";
    testing_support::writePng(p / "wide.png", 1281, 100);
    testing_support::writePng(p / "big.png", 1280, 1280);
    testing_support::writePng(p / "screen.png", 1280, 720);
    const struct {
        const char* file;
        bool kept;
    } cases[] = {{"cut.png", false},  {"fake.jpg", false}, {"cut.jpg", false},  {"drawing.jpg", false},
                 {"wide.png", false}, {"big.png", false},  {"whole.jpg", true}, {"screen.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing_support::Harness fresh;
        // The screen beneath the ads' layer.
        bool touched = false;
        auto beneath = platform::make<platform::Rect>(&fresh.rt().stage(), 1280.f, 720.f);
        beneath->x = 640, beneath->y = 360;
        beneath->addEventListener("touch", [&touched](platform::Event&) { return touched = true; });
        json config = adsConfig(-9, {});
        config["img"] = bad.url() + "/p/" + c.file;  // as the service sends its lists: text
        config["link"] = "/a";
        config["btnclose"] = bad.url() + "/p/closex.png";
        bad.config = config.dump();
        house_ads::downloadAds(testing_support::serviceClient(fresh, bad.url()), false);
        ASSERT_TRUE(testing_support::settle(fresh));
        EXPECT_EQ(fresh.rt().files().exists("ads1.png", platform::BaseDir::Documents), c.kept);
        EXPECT_EQ(house_ads::objectAds() != nullptr, c.kept);
        for (const auto& entry : std::filesystem::directory_iterator(fresh.docs()))
            EXPECT_EQ(entry.path().extension(), ".png") << entry.path();  // nothing left half way
        fresh.advance(house_ads::kEffectMs + 50);
        fresh.tap(300, 600);
        EXPECT_EQ(touched, !c.kept);
    }
}

TEST_F(Ads, APictureSpoiledAfterItsDownloadIsNotShown) {
    start(adsConfig(1, {"ads1.png"}));
    ASSERT_TRUE(has("ads1.png"));
    std::ofstream(h.docs() / "ads1.png", std::ios::binary) << "\x89PNG\r\n\x1a\n spoiled";
    h.rt().forgetImage((h.docs() / "ads1.png").string());
    house_ads::showAds(3);
    EXPECT_EQ(ad(), nullptr);
    EXPECT_FALSE(house_ads::isBusy());
}

// A picture is decoded while its ad shows and leaves memory with it.
TEST_F(Ads, APictureLeavesMemoryWithItsAd) {
    start(adsConfig(1, {"ads1.png", "ads2.png"}));
    platform::Renderer& r = platform::headlessBackend(h.rt()).offscreenRenderer();
    house_ads::showAds(3);
    ASSERT_NE(ad(), nullptr);
    const std::string first = ad()->adPicture->path;
    EXPECT_TRUE(r.hasPicture(first));
    seconds += 3;
    h.advance(3000 + house_ads::kEffectMs + 50);
    ASSERT_NE(ad(), nullptr);
    EXPECT_NE(ad()->adPicture->path, first);
    EXPECT_FALSE(r.hasPicture(first));
    const std::string second = ad()->adPicture->path;
    house_ads::hideAds({.immediately = true});
    EXPECT_FALSE(r.hasPicture(second));
}

// hideAds came while the forced ad was still coming in (a menu built or a level started within its 400 ms):
// the cancelled effect left it half faded or half way in for the rest of the run.
TEST_F(Ads, TheForcedAdComingInFinishesItsEffectWhateverHidesItMeanwhile) {
    start(adsConfig(-9, {"ads1.png"}), true);
    auto forced = ad();
    ASSERT_NE(forced, nullptr);
    h.advance(house_ads::kEffectMs + 50);
    const float restX = forced->x, restY = forced->y;
    for (const char* effect : {"fade", "move"}) {
        SCOPED_TRACE(effect);
        h.rt().animations().cancel(forced.get());
        forced->appear(effect);
        h.advance(100);
        house_ads::hideAds();
        h.advance(house_ads::kEffectMs);
        EXPECT_EQ(ad(), forced);
        EXPECT_EQ(forced->alpha, 1.f);
        EXPECT_FLOAT_EQ(forced->x, restX);
        EXPECT_FLOAT_EQ(forced->y, restY);
        EXPECT_TRUE(forced->isShown);
    }
}

// Who stands beneath the ad: a dialog that counts the keys it hears.
struct Beneath : key_controller::Owner {
    int keys = 0, backs = 0;
    bool onKeyAction(const key_controller::KeyAction&) override { return ++keys, true; }
    bool backPressed() override { return ++backs, true; }
};

// A result dialog under a house ad once took Enter and opened what the ad hid.
TEST_F(Ads, AnAdThatCanBeClosedTakesTheKeysFromWhatItCovers) {
    key_controller::State controller;
    const std::vector<key_controller::KeyRecord> mapping{{"left", "left"},     {"right", "right"},
                                                        {"up", "up"},         {"down", "down"},
                                                        {"select", "center"}, {"back", "buttonX"}};
    key_controller::installKeys(mapping);
    key_controller::useDefaultKeys(mapping);
    Beneath dialog;
    key_controller::takeKeys(dialog, key_controller::Layer::Popup);
    start(adsConfig(1, {"ads1.png"}));
    for (const char* key : {"center", "buttonX", "back"}) {
        SCOPED_TRACE(key);
        house_ads::showAds(3);
        ASSERT_NE(ad(), nullptr);
        h.press("center");  // while it comes in: swallowed
        h.advance(house_ads::kEffectMs + 50);
        EXPECT_NE(ad(), nullptr);
        if (std::string(key) == "back")
            key_controller::routeBackKey();
        else
            h.press(key);
        h.advance(house_ads::kEffectMs + 50);
        EXPECT_EQ(ad(), nullptr);
        EXPECT_EQ(dialog.keys + dialog.backs, 0);
    }
    h.press("center");
    EXPECT_EQ(dialog.keys, 2);  // down and up: the dialog has the keys again
}

// One press of the platform's back key closes one thing. Its press closed the interstitial, and its release
// then reached the house ad beneath, which closed as well.
TEST_F(Ads, OneBackPressClosesTheInterstitialAndLeavesTheAdBeneathIt) {
    key_controller::State controller;
    const std::vector<key_controller::KeyRecord> mapping{{"left", "left"},     {"right", "right"},
                                                        {"up", "up"},         {"down", "down"},
                                                        {"select", "center"}, {"back", "buttonX"}};
    startup::listenToThePlatform(h.rt());
    key_controller::installKeys(mapping);
    key_controller::useDefaultKeys(mapping);
    json config = adsConfig(1, {"ads1.png"});
    config["interstitial"] = {{"img", "interstitial.png"}, {"link", "/about"}, {"min_seconds", 0}};
    start(config);
    interstitial::init(testing_support::serviceClient(h, service->url(), "8daf6830524fc324e7ad4bb3",
                                                      "3edbdb0a2c5540f6f045290072b01d0e0ef93ab5"),
                       {});
    LoadCacheAds();
    ASSERT_TRUE(testing_support::settle(h));
    house_ads::showAds(3);
    h.advance(house_ads::kEffectMs + 50);
    ASSERT_NE(ad(), nullptr);
    ShowInterstitialAds();
    ASSERT_TRUE(interstitial::isShowing());
    h.advance(300);
    ASSERT_TRUE(interstitial::canClose());
    h.press("back");
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_FALSE(interstitial::isShowing());
    EXPECT_NE(ad(), nullptr) << "the house ad beneath stays";
    h.press("back");
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_EQ(ad(), nullptr) << "a second press closes the ad";
}

// The rotation once took the keys anew with each ad, from the interstitial in front of it.
TEST_F(Ads, TheNextAdOfARotationKeepsItsPlaceBeneathWhatCameAbove) {
    key_controller::State controller;
    start(adsConfig(1, {"ads1.png", "ads2.png"}));
    house_ads::showAds(3);
    auto first = ad();
    ASSERT_NE(first, nullptr);
    Beneath above;  // an interstitial, say
    key_controller::takeKeys(above, key_controller::Layer::Popup);
    seconds += 3;
    h.advance(3000 + 2 * house_ads::kEffectMs + 50);
    ASSERT_NE(ad(), nullptr);
    EXPECT_NE(ad(), first);
    EXPECT_TRUE(key_controller::isOnTop(above));
    key_controller::releaseKeys(above);
    house_ads::hideAds({.immediately = true});
    EXPECT_FALSE(key_controller::hasLayer(key_controller::Layer::Popup));
}

TEST_F(Ads, TheForcedAdLeavesTheKeysWhereTheyAre) {
    key_controller::State controller;
    Beneath screen;
    key_controller::takeKeys(screen, key_controller::Layer::Screen);
    start(adsConfig(-9, {"ads1.png"}), true);
    ASSERT_NE(ad(), nullptr);
    EXPECT_TRUE(key_controller::isOnTop(screen));
}

TEST_F(Ads, ALinkThatCannotBeOpenedIsToldBriefly) {
    h.rt().device().setUrlOpener([this](const std::string& url) {
        opened.push_back(url);
        return false;
    });
    start(adsConfig(1, {"ads1.png"}));
    house_ads::showAds(3);
    ASSERT_NE(ad(), nullptr);
    h.advance(house_ads::kEffectMs + 50);
    tapOn(*ad()->adPicture);
    ASSERT_EQ(opened.size(), 1u);
    h.advance(300);
    EXPECT_TRUE(testing_support::showsText(h.rt().stage(), house_ads::kLinkFailed));
    h.advance(3000);
    EXPECT_FALSE(testing_support::showsText(h.rt().stage(), house_ads::kLinkFailed));
}

TEST_F(Ads, AConfigurationThatIsNotJsonMeansNoAds) {
    HostileServer bad;
    for (const char* body : {"<html>busy</html>", "", "[1,2,3]", "{\"statusads\": 1, \"img\": "}) {
        SCOPED_TRACE(body);
        bad.config = body;
        house_ads::downloadAds(testing_support::serviceClient(h, bad.url()), false);
        ASSERT_TRUE(testing_support::settle(h));
        EXPECT_FALSE(has("closex.png"));
        house_ads::showAds(3);
        EXPECT_EQ(ad(), nullptr);
    }
}

// Numbers beyond the settings' range once made an undefined conversion; they now stand at the nearest end,
// and what is no finite number counts as absent.
TEST(AdsConfig, NumbersOutOfRangeOrNotFiniteAndLongListsAreHeldIn) {
    constexpr int kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();
    constexpr float kFar = std::numeric_limits<float>::max();
    const struct {
        std::string body;
        int status, count;
        float closeOffsetX, closeOffsetY;
    } cases[] = {
        {R"({"statusads":3888888888888888888888888888888888888888888888})", kMost, -1, 0, 0},
        {R"({"statusads":-1e300,"count":"1e20"})", kLeast, kMost, 0, 0},
        {R"({"statusads":"nan","count":"-inf","oxclose":"1e400","oyclose":"infinity"})", 0, -1, 0, 0},
        {R"({"statusads":"1\u0000","count":"2","oxclose":1e300,"oyclose":"-1e300"})", 0, 2, kFar, -kFar},
        {R"({"statusads":2.9,"count":-0.5,"oxclose":"12.5","oyclose":-30})", 2, -1, 12.5f, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto config = house_ads::parseConfig(c.body);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->status, c.status);
        EXPECT_EQ(config->count, c.count);
        EXPECT_EQ(config->closeOffsetX, c.closeOffsetX);
        EXPECT_EQ(config->closeOffsetY, c.closeOffsetY);
    }
    std::string many;
    for (size_t i = 1; i <= house_ads::kMaxAds + 8; ++i) many += "~http://h/" + std::to_string(i) + ".png";
    const auto config = house_ads::parseConfig(json{{"statusads", 1}, {"img", many}, {"link", many}}.dump());
    ASSERT_TRUE(config);
    ASSERT_EQ(config->pictures.size(), house_ads::kMaxAds);
    EXPECT_EQ(config->pictures.back(), "http://h/" + std::to_string(house_ads::kMaxAds) + ".png");
    EXPECT_EQ(config->links.size(), house_ads::kMaxAds);
}

// Each placement puts the picture's edges on the screen's edges, and slides in from its own side.
TEST(AdPlacement, TheNinePlacements) {
    struct Case {
        const char* placement;
        float left, top;   // where the picture's top-left corner lands, as a fraction of the free space
        float offX, offY;  // the slide's starting point: -1 before the screen, 1 beyond it, 0 in place
    };
    const Case cases[] = {
        {"topleft", 0, 0, 0, -1},       {"topcenter", 0.5f, 0, 0, -1},       {"topright", 1, 0, 0, -1},
        {"centerleft", 0, 0.5f, -1, 0}, {"centercenter", 0.5f, 0.5f, -1, 0}, {"centerright", 1, 0.5f, 1, 0},
        {"bottomleft", 0, 1, 0, 1},     {"bottomcenter", 0.5f, 1, 0, 1},     {"bottomright", 1, 1, 0, 1},
        {"nowhere", 0.5f, 0, 0, 0},  // unknown: top centre, and no direction to slide
    };
    AdsService service(json::object());
    service.writePicture("half.png", 640, 360);  // a quarter of the screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        service.writeConfig(adsConfig(1, {"half.png"}, -1, c.placement));
        testing_support::Harness h;
        house_ads::downloadAds(testing_support::serviceClient(h, service.url()), false);
        ASSERT_TRUE(testing_support::settle(h));
        house_ads::showAds(3);
        auto ad = house_ads::objectAds();
        ASSERT_NE(ad, nullptr);
        const float W = h.rt().screenWidth(), H = h.rt().screenHeight(), pw = W / 2, ph = H / 2;
        h.rt().animations().cancel(ad.get());
        const float restX = ad->x, restY = ad->y;
        ad->appear("move");
        EXPECT_FLOAT_EQ(ad->x, c.offX < 0 ? -pw : c.offX > 0 ? W + pw : restX);
        EXPECT_FLOAT_EQ(ad->y, c.offY < 0 ? -ph : c.offY > 0 ? H + ph : restY);
        h.advance(house_ads::kEffectMs + 50);
        const platform::Bounds b = ad->adPicture->screenBounds();
        EXPECT_NEAR(b.xMin, c.left * (W - pw), 0.5);
        EXPECT_NEAR(b.yMin, c.top * (H - ph), 0.5);
        EXPECT_TRUE(ad->isShown);
    }
}

// The whole game: start-up asks the service named by GEMFALL_SERVICE_URL, a forced ad comes in once its
// pictures are in and stays through the menu's hideAds, and an interstitial is ready for the first result.
TEST(AdsInTheGame, TheForcedAdStaysAboveEveryScreen) {
    json config = adsConfig(-9, {"ads1.png", "ads2.png"});
    config["interstitial"] = {{"img", "interstitial.png"}, {"link", "/about"}, {"min_seconds", 1}};
    AdsService service(config);
    std::optional<testing_support::ServiceUrlForScope> url(std::in_place, service.url().c_str());
    testing_support::Harness h;
    startup::startApplication(h.rt());
    ASSERT_TRUE(testing_support::waitFor(
        h, [&h] { return h.rt().scenes().currentName() == screens::KeySetupScene::kName; }));
    ASSERT_TRUE(testing_support::settle(h));
    url.reset();
    h.advance(1000);
    auto forced = house_ads::objectAds();
    ASSERT_NE(forced, nullptr);
    EXPECT_TRUE(forced->isShown);
    EXPECT_TRUE(interstitial::isPrefetched());
    h.rt().scenes().open(screens::MenuScene::kName);
    h.advance(2000);
    EXPECT_EQ(h.rt().scenes().currentName(), screens::MenuScene::kName);
    EXPECT_EQ(house_ads::objectAds(), forced);
    EXPECT_EQ(house_ads::shownCount(), 1);
}

// The upload dialog opened under the result's house ad: the ad covered it while it held the keys.
TEST(AdsInTheGame, TheResultsAdLeavesWithTheResultForTheUploadDialog) {
    AdsService service(adsConfig(1, {"ads1.png"}));
    ::setenv("GEMFALL_SERVICE_URL", service.url().c_str(), 1);
    testing_support::Harness h;
    h.saveRemoteKeys();
    startup::startApplication(h.rt());
    ASSERT_TRUE(testing_support::waitFor(
        h, [&h] { return h.rt().scenes().currentName() == screens::MenuScene::kName; }));
    ASSERT_TRUE(testing_support::settle(h));
    ::unsetenv("GEMFALL_SERVICE_URL");
    platform::SceneOptions level;
    level.params = game::PlayRequest{1, 1};
    h.rt().scenes().open(screens::PlayScene::kName, level);
    auto playing = [&h]() -> game::PlayController* {
        auto* s = dynamic_cast<screens::PlayScene*>(h.rt().scenes().current());
        return s ? s->groupGame.get() : nullptr;
    };
    ASSERT_TRUE(testing_support::waitFor(h, [&] { return playing() && playing()->isFalling(); }));
    dialogs::LevelResultDialog& result = *playing()->resultDialog;
    result.show(game::LevelResult::Lost, 0, 0);
    ASSERT_TRUE(testing_support::waitFor(h, [&] { return result.btnUpload->alpha == 1; }));
    h.advance(house_ads::kEffectMs + 50);
    ASSERT_NE(house_ads::objectAds(), nullptr);
    // The part of the upload button that shows below the ad.
    const platform::Bounds ad = house_ads::objectAds()->adPicture->screenBounds();
    const platform::Bounds button = result.btnUpload->screenBounds();
    ASSERT_GT(button.yMax, ad.yMax + 10);
    h.tap((button.xMin + button.xMax) / 2, (ad.yMax + button.yMax) / 2);
    ASSERT_TRUE(testing_support::waitFor(h, [&] { return result.uploadDialog->isShown(); }));
    h.advance(house_ads::kEffectMs + 50);
    EXPECT_EQ(house_ads::objectAds(), nullptr);
}

}  // namespace
