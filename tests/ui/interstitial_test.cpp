// The interstitial client against the real publisher service: prefetched, shown, closed only once its
// close button has come, and refused with a pair the service does not know.
#include "ui/interstitial.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "common/key_controller.h"
#include "platform/files.h"
#include "support/ads_service.h"
#include "support/harness.h"

namespace {

using nlohmann::json;

// The pair of the game's settings for every platform but Android, which the service accepts.
const char* const kAppId = "8daf6830524fc324e7ad4bb3";
const char* const kSignature = "3edbdb0a2c5540f6f045290072b01d0e0ef93ab5";

struct Interstitial : ::testing::Test {
    testing_support::Harness h;
    testing_support::AdsService service{
        {{"statusads", 0},
         {"interstitial", {{"img", "interstitial.png"}, {"link", "/about"}, {"min_seconds", 2}}}}};
    std::vector<std::map<std::string, std::string>> events;
    void init(const std::string& signature) {
        ASSERT_TRUE(service.running());
        interstitial::init(testing_support::serviceClient(h, service.url(), kAppId, signature),
                           [this](const std::map<std::string, std::string>& e) { events.push_back(e); });
    }
    bool heard(const std::string& phase) {
        for (auto& e : events)
            if (e.at("phase") == phase) return true;
        return false;
    }
};

TEST_F(Interstitial, PrefetchedShownAndClosedAfterTheLeastTime) {
    init(kSignature);
    LoadCacheAds();
    ASSERT_TRUE(testing_support::settle(h));
    ASSERT_TRUE(interstitial::isPrefetched());
    EXPECT_TRUE(h.rt().files().exists(interstitial::kPictureFile, platform::BaseDir::Documents));
    ShowInterstitialAds();
    EXPECT_TRUE(interstitial::isShowing());
    EXPECT_FALSE(interstitial::isPrefetched());
    // Nothing closes it before its time, not even the back key.
    h.advance(1900);
    EXPECT_FALSE(interstitial::canClose());
    key_controller::routeBackKey();
    h.tap(h.rt().screenWidth() - 40, 40);
    EXPECT_TRUE(interstitial::isShowing());
    h.advance(200);
    ASSERT_TRUE(interstitial::canClose());
    h.tap(h.rt().screenWidth() - 50, 50);
    EXPECT_FALSE(interstitial::isShowing());
    EXPECT_TRUE(heard("shown") && heard("closed"));
    // The next one is fetched for the next result.
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_TRUE(interstitial::isPrefetched());
}

TEST_F(Interstitial, AWrongSignatureIsRefusedAndNothingShows) {
    init("0000000000000000000000000000000000000000");
    LoadCacheAds();
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_FALSE(interstitial::isPrefetched());
    ASSERT_TRUE(heard("failed"));
    EXPECT_EQ(events.back().at("status"), "403");
    ShowInterstitialAds();
    EXPECT_FALSE(interstitial::isShowing());
    // A resume with the right pair starts again.
    interstitial::restart(testing_support::serviceClient(h, service.url(), kAppId, kSignature));
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_TRUE(interstitial::isPrefetched());
}

// A server that answers what it is told to, as a broken or hostile network might.
struct AnsweringServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string answer;
    testing_support::TempDir pictures;
    AnsweringServer() {
        server.Get("/api/getphone/interstitial.php", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(answer, "application/json");
        });
        server.set_mount_point("/p", pictures.path().string());
        testing_support::writePng(pictures.path() / "i.png", 1280, 720);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~AnsweringServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// An answer asking for a wait of a day, or of 30 years, once locked the game: the close button never came
// and the dimming took every touch and key.
TEST(InterstitialWait, TheCloseButtonComesWithinItsBoundAndACountdownStandsInItsPlace) {
    const struct {
        const char* minSeconds;
        double closableAfter;
    } cases[] = {{"1e9", 30}, {"86400", 30}, {"3", 3}, {"-5", 0}, {"\"7\"", 0}};
    AnsweringServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minSeconds);
        testing_support::Harness h;
        key_controller::State keys;
        server.answer = std::string(R"({"img":")") + server.url() +
                        R"(/p/i.png","link":"/about","min_seconds":)" + c.minSeconds + "}";
        interstitial::init(testing_support::serviceClient(h, server.url(), kAppId, kSignature), {});
        LoadCacheAds();
        ASSERT_TRUE(testing_support::settle(h));
        ShowInterstitialAds();
        ASSERT_TRUE(interstitial::isShowing());
        if (c.closableAfter > 0) {
            EXPECT_FALSE(interstitial::canClose());
            EXPECT_EQ(interstitial::secondsToClose(), int(c.closableAfter));
            h.advance(100);
            EXPECT_TRUE(testing_support::showsText(h.rt().stage(), std::to_string(int(c.closableAfter))));
            h.advance(1000);
            EXPECT_TRUE(testing_support::showsText(h.rt().stage(), std::to_string(int(c.closableAfter) - 1)));
            h.advance(c.closableAfter * 1000 - 1300);
            EXPECT_FALSE(interstitial::canClose());
            key_controller::routeBackKey();
            EXPECT_TRUE(interstitial::isShowing());
        }
        h.advance(300);
        EXPECT_TRUE(interstitial::canClose());
        EXPECT_EQ(interstitial::secondsToClose(), 0);
        key_controller::routeBackKey();
        EXPECT_FALSE(interstitial::isShowing());
    }
}

TEST(InterstitialAnswer, NumbersAreHeldWithinTheirBounds) {
    const struct {
        const char* body;
        bool taken;
        double minSeconds, gapSeconds;
        int gapResults;
        double firstAfter;
    } cases[] = {
        {R"({"img":"a","min_seconds":1e300})", true, 30, 0, 0, 0},
        {R"({"img":"a","min_seconds":12.5,"gap_seconds":-1,"gap_results":2.9,"first_after_seconds":1e12})",
         true, 12.5, 0, 2, 86400},
        {R"({"img":"a","gap_results":1e300,"gap_seconds":"60"})", true, 0, 0, 1000, 0},
        {R"({"img":7})", false, 0, 0, 0, 0},
        {R"([{"img":"a"}])", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto a = interstitial::parseAnswer(c.body);
        ASSERT_EQ(a.has_value(), c.taken);
        if (!a) continue;
        EXPECT_EQ(a->minSeconds, c.minSeconds);
        EXPECT_EQ(a->frequency.gapSeconds, c.gapSeconds);
        EXPECT_EQ(a->frequency.gapResults, c.gapResults);
        EXPECT_EQ(a->frequency.firstAfterSeconds, c.firstAfter);
    }
}

// An interstitial came after every level end, 14 in the first run. The publisher's policy now spaces them:
// here none in the first 30 s, then at least 2 results and 60 s between two.
TEST(InterstitialFrequency, TheServicesGapsInTimeAndResultsAreHonoured) {
    testing_support::Harness h;
    testing_support::AdsService service{{{"statusads", 0},
                                         {"interstitial",
                                          {{"img", "interstitial.png"},
                                           {"link", "/about"},
                                           {"min_seconds", 1},
                                           {"gap_seconds", 60},
                                           {"gap_results", 2},
                                           {"first_after_seconds", 30}}}}};
    ASSERT_TRUE(service.running());
    const auto client = testing_support::serviceClient(h, service.url(), kAppId, kSignature);
    interstitial::init(client, {});
    LoadCacheAds();
    ASSERT_TRUE(testing_support::settle(h));
    int shown = 0;
    // A level result at each of these seconds of the run, and whether an interstitial comes after it.
    const struct {
        double at;
        bool shows;
    } results[] = {{10, false}, {20, false}, {31, true},   {40, false}, {50, false},
                   {70, false}, {92, true},  {100, false}, {200, true}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.at);
        h.advance(r.at * 1000 - h.rt().now());
        // A resume starts the client again, but not the run's quiet seconds.
        if (r.at == 31) interstitial::restart(client);
        ASSERT_TRUE(interstitial::isPrefetched());
        ShowInterstitialAds();
        EXPECT_EQ(interstitial::isShowing(), r.shows);
        if (!interstitial::isShowing()) continue;
        ++shown;
        h.advance(1100);
        interstitial::close();
        ASSERT_TRUE(testing_support::settle(h));
    }
    EXPECT_EQ(shown, 3);
}

}  // namespace
