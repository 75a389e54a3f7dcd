// The client of the publisher's service: every request as it reaches a server, byte for byte, and who the
// game says it is on each platform.
#include "app/service_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <mutex>
#include <thread>

#include "app/build_settings.h"
#include "support/ads_service.h"
#include "support/harness.h"

namespace {

// Takes every GET and keeps its target (path and query, as sent).
class RecordingServer {
  public:
    RecordingServer() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            targets_.push_back(req.target);
            res.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    int port_ = 0;
};

TEST(ServiceClient, EachRequestReachesTheServiceAsItReadsIt) {
    RecordingServer server;
    testing_support::Harness h;
    const service_client::ServiceClient client(
        h.rt().http(),
        {.baseAddress = server.url(), .interstitialAppId = "8daf", .interstitialSignature = "3edb"});
    const service_client::Score score{.name = "Zo\xc3\xab \xe2\x82\xac~#",
                                      .total = 4321,
                                      .platformName = "Linux x86",
                                      .deviceName = "Pixel 7/Pro",
                                      .resolution = "1080x2400",
                                      .submitId = "00ff00ff00ff00ff00ff00ff00ff00ff"};
    const service_client::ListQuery query{.oldScore = 200, .time = 1798675200};
    auto list = [&](service_client::ScoreList which) { return client.fetchList(which, query, {}); };
    const struct {
        const char* what;
        std::function<platform::HttpRequestId()> send;
        std::string target;
    } cases[] = {
        {"a score", [&] { return client.submitScore(score, {}); },
         "/api/getphone/sendscore.php?appid=10002&username=Zo%C3%AB+%E2%82%AC&score=4321&platform=Linux+x86"
         "&devicename=Pixel+7%2FPro&phone=0&telco=Wifi&resolution=1080x2400&type=1"
         "&submit_id=00ff00ff00ff00ff00ff00ff00ff00ff"},
        {"today", [&] { return list(service_client::ScoreList::Today); },
         "/api/getphone/getscore2.php?appid=10002&type=1&oldscore=200&time=1798675200"},
        {"this week", [&] { return list(service_client::ScoreList::ThisWeek); },
         "/api/getphone/getscore3.php?appid=10002&type=1&oldscore=200&time=1798675200"},
        {"all time", [&] { return list(service_client::ScoreList::AllTime); },
         "/api/getphone/getscore.php?appid=10002&type=1&oldscore=200&time=1798675200"},
        {"house ads", [&] { return client.fetchAdsConfig({}); }, "/api/getphone/ads.php?appid=4030"},
        {"an interstitial", [&] { return client.fetchInterstitial({}); },
         "/api/getphone/interstitial.php?appid=8daf&signature=3edb"},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.send(), 0u);
        ASSERT_TRUE(testing_support::settle(h));
        const auto targets = server.targets();
        ASSERT_EQ(targets.size(), ++sent);
        EXPECT_EQ(targets.back(), c.target);
    }
    // Without an app id of the interstitial network nothing is asked, and nothing calls back.
    const service_client::ServiceClient unknown(h.rt().http(), {.baseAddress = server.url()});
    bool called = false;
    EXPECT_EQ(unknown.fetchInterstitial([&](const platform::HttpResponse&) { called = true; }), 0u);
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_EQ(server.targets().size(), sent);
    EXPECT_FALSE(called);
}

TEST(ServiceClient, AndroidHasAnInterstitialPairOfItsOwn) {
    game::BuildSettings settings;
    settings.serviceBaseUrl = "https://scores.example";
    settings.interstitialAppId = "desktop-id";
    settings.interstitialSignature = "desktop-signature";
    settings.interstitialAppIdAndroid = "android-id";
    settings.interstitialSignatureAndroid = "android-signature";
    for (const char* platform : {"Android", "Linux", "iPhone OS", ""}) {
        SCOPED_TRACE(platform);
        const bool android = std::string(platform) == "Android";
        const service_client::Identity id = service_client::identityFor(settings, platform);
        EXPECT_EQ(id.baseAddress, "https://scores.example");
        EXPECT_EQ(id.interstitialAppId, android ? "android-id" : "desktop-id");
        EXPECT_EQ(id.interstitialSignature, android ? "android-signature" : "desktop-signature");
        EXPECT_EQ(id.scoreAppId, 10002);
        EXPECT_EQ(id.adsAppId, 4030);
    }
}

}  // namespace
