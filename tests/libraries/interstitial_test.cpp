// The interstitial client against the real publisher service: prefetched, shown, closed only once its
// close button has come, and refused with a pair the service does not know.
#include "libraries/interstitial.h"

#include <gtest/gtest.h>

#include "libraries/keyController.h"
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
        interstitial::init(service.url(), kAppId, signature,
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
    keyController::routeBackKey();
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
    interstitial::restart(kAppId, kSignature);
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_TRUE(interstitial::isPrefetched());
}

}  // namespace
