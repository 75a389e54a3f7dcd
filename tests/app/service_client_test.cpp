// The client of the publisher's service: every request as it reaches a server, byte for byte, and who the
// game says it is on each platform.
#include "app/service_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <mutex>
#include <thread>

#include "app/build_settings.h"
#include "game/replay_file.h"
#include "support/ads_service.h"
#include "support/answering_server.h"
#include "support/harness.h"
#include "support/local_server.h"

namespace {

// Takes every GET and keeps its target (path and query, as sent).
class RecordingServer {
  public:
    // The route is registered before start(), so no request can arrive without a handler. The
    // handler runs on a thread of the server, not the test's, hence the lock around targets_.
    RecordingServer() {
        http_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            targets_.push_back(req.target);
            // The same answer goes to every path. The requests recorded here are sent with empty
            // callbacks, so nothing reads it.
            res.set_content("{}", "application/json");
        });
        http_.start();
    }
    std::string url() const { return http_.url(); }
    // Returns a copy made under the lock, so a test can compare it while the server still takes
    // requests.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> targets_;
    testing_support::LocalServer http_;  // last, so that it stops before what its handlers use goes
};

TEST(ServiceClient, EachRequestReachesTheServiceAsItReadsIt) {
    RecordingServer server;
    testing_support::Harness h;
    // The identity fields left out keep their defaults, which show up below as appid=10002 for
    // scores and appid=4030 for house ads.
    const service_client::ServiceClient client(
        h.rt().http(),
        {.baseAddress = server.url(), .interstitialAppId = "8daf", .interstitialSignature = "3edb"});
    // The name is UTF-8 written as bytes, and each byte above ASCII is escaped on its own: c3 ab
    // becomes %C3%AB. A space becomes a plus. The trailing ~ and # are dropped from the query,
    // since these characters separate rows and fields in the score lists.
    const service_client::Score score{.name = "Zo\xc3\xab \xe2\x82\xac~#",
                                      .total = 4321,
                                      .platformName = "Linux x86",
                                      .deviceName = "Pixel 7/Pro",
                                      .resolution = "1080x2400",
                                      .submitId = "00ff00ff00ff00ff00ff00ff00ff00ff"};
    const service_client::ListQuery query{.oldScore = 200, .time = 1798675200};
    // The three lists share one query, so their expected targets differ only in the script that is
    // asked.
    auto list = [&](service_client::ScoreList which) { return client.fetchList(which, query, {}); };
    // Each request is kept as a callable and sent inside the loop, one at a time. Sending while
    // the table is built would leave no way to tell which target belongs to which case.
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
         "/api/getphone/getscore2.php?appid=10002&type=1&oldscore=200&time=1798675200&replays=1"},
        {"this week", [&] { return list(service_client::ScoreList::ThisWeek); },
         "/api/getphone/getscore3.php?appid=10002&type=1&oldscore=200&time=1798675200&replays=1"},
        {"all time", [&] { return list(service_client::ScoreList::AllTime); },
         "/api/getphone/getscore.php?appid=10002&type=1&oldscore=200&time=1798675200&replays=1"},
        {"house ads", [&] { return client.fetchAdsConfig({}); }, "/api/getphone/ads.php?appid=4030"},
        {"an interstitial", [&] { return client.fetchInterstitial({}); },
         "/api/getphone/interstitial.php?appid=8daf&signature=3edb"},
    };
    // Counts the requests expected so far. It goes up inside the size check below and serves again
    // at the end, to show that the last client added none.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero is the id of a request that was never sent, as the last client below shows.
        EXPECT_NE(c.send(), 0u);
        ASSERT_TRUE(testing_support::settle(h));
        const auto targets = server.targets();
        // An assertion, because back() on an empty list is undefined. The exact count also catches
        // a request sent twice.
        ASSERT_EQ(targets.size(), ++sent);
        EXPECT_EQ(targets.back(), c.target);
    }
    // Without an app id of the interstitial network nothing is asked, and nothing calls back.
    const service_client::ServiceClient unknown(h.rt().http(), {.baseAddress = server.url()});
    bool called = false;
    EXPECT_EQ(unknown.fetchInterstitial([&](const platform::HttpResponse&) { called = true; }), 0u);
    ASSERT_TRUE(testing_support::settle(h));
    // An unchanged count proves that nothing reached the server; the returned 0 alone would only
    // be the client's word for it.
    EXPECT_EQ(server.targets().size(), sent);
    EXPECT_FALSE(called);
}

// Gives the same values at every call, so a recording decoded from a bundle can be compared with a
// fresh one.
replay::Recording lostPlay() {
    replay::Recording r;
    r.world = 1;
    r.level = 3;
    r.seed = 77;
    r.outcome = replay::Outcome{120, false, 9, 900, 5};
    return r;
}

// With its plays a score is a POST of the bundle under the GET's very query; each answer of the service
// means what the player is told.
TEST(ServiceClient, AScoreWithItsPlaysIsPostedAndEachAnswerIsKnown) {
    testing_support::AnsweringServer server;
    testing_support::Harness h;
    const service_client::ServiceClient client(h.rt().http(), {.baseAddress = server.url()});
    const std::string bundle = replay_file::encodeBundle({replay_file::encode(lostPlay())});
    service_client::Score score{.name = "Ann",
                                .total = 120,
                                .platformName = "Linux",
                                .deviceName = "PC",
                                .resolution = "1280x720",
                                .submitId = "0123456789abcdef0123456789abcdef"};
    // One query serves both methods: the plays travel in the body and leave the query as it is.
    const std::string query =
        "/api/getphone/sendscore.php?appid=10002&username=Ann&score=120&platform=Linux"
        "&devicename=PC&phone=0&telco=Wifi&resolution=1280x720&type=1"
        "&submit_id=0123456789abcdef0123456789abcdef";
    using service_client::Outcome;
    // The status alone decides the outcome. 422, 409 and 403 each have a meaning of their own,
    // while 413 and 503 both end as ServerError. A 200 is Ok with or without plays.
    const struct {
        int status;
        bool withPlays;
        Outcome outcome;
    } cases[] = {
        {200, true, Outcome::Ok},
        {422, true, Outcome::Unproven},
        {409, true, Outcome::AlreadyListed},
        {403, false, Outcome::PlaysRequired},
        {413, true, Outcome::ServerError},
        {503, true, Outcome::ServerError},
        {200, false, Outcome::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.withPlays ? " with plays" : " alone"));
        server.answer(c.status, "words");
        // Empty plays are what turns the request into a GET, and the body comparison below then
        // expects an empty body.
        score.plays = c.withPlays ? bundle : "";
        // Declared anew for each case, so a callback that never comes fails the comparison instead
        // of passing on the outcome of the case before.
        std::optional<Outcome> outcome;
        client.submitScore(score, [&](Outcome o) { outcome = o; });
        ASSERT_TRUE(testing_support::settle(h));
        EXPECT_EQ(outcome, c.outcome);
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.method, c.withPlays ? "POST" : "GET");
        EXPECT_EQ(sent.target, query);
        EXPECT_EQ(sent.body, score.plays);
        if (c.withPlays) {
            EXPECT_EQ(sent.type, "application/octet-stream");
        }
    }
}

// A row's plays: asked by their id, read as a bundle; what is not one never reaches the play.
TEST(ServiceClient, ARowsPlaysAreFetchedAndReadAsABundle) {
    testing_support::AnsweringServer server;
    testing_support::Harness h;
    const service_client::ServiceClient client(h.rt().http(), {.baseAddress = server.url()});
    // An id is 32 lowercase hex digits.
    const std::string id = "3fa9b0c1d2e3f40516273849a5b6c7d8";
    const std::string bundle = replay_file::encodeBundle({replay_file::encode(lostPlay())});
    using service_client::Outcome;
    // A 200 is not enough: the body must be a bundle to its last byte, so one extra byte gives
    // NotAList. The oversized body is one byte past the limit and gives NetworkError instead, so
    // it is refused for its size before anyone tries to read it as a bundle.
    const struct {
        const char* name;
        int status;
        std::string body;
        Outcome outcome;
    } cases[] = {
        {"a bundle", 200, bundle, Outcome::Ok},
        {"a bundle with a byte more", 200, bundle + "x", Outcome::NotAList},
        {"a web page", 200, "<html></html>", Outcome::NotAList},
        {"gone", 404, "No such replay", Outcome::NotFound},
        {"failing", 500, "", Outcome::ServerError},
        {"past 4 MiB", 200, std::string(replay_file::kMaxBundleBytes + 1, 'G'), Outcome::NetworkError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body);
        std::optional<service_client::PlaysAnswer> answer;
        client.fetchPlays(id, [&](const service_client::PlaysAnswer& a) { answer = a; });
        ASSERT_TRUE(testing_support::settle(h));
        // The answer is dereferenced below, so the case must stop here if no callback came.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->outcome, c.outcome);
        // Only Ok carries recordings; with every other outcome the list of plays is empty.
        EXPECT_EQ(answer->plays,
                  c.outcome == Outcome::Ok ? std::vector{lostPlay()} : std::vector<replay::Recording>{});
        EXPECT_EQ(server.requests().back().target, "/api/getphone/replays.php?appid=10002&id=" + id);
    }
    // An id that is no id is never asked for.
    const size_t asked = server.requests().size();
    std::optional<service_client::PlaysAnswer> answer;
    // The caller still gets an answer, NetworkError, although no request goes out. This differs
    // from the interstitial without an app id, where the callback stays silent.
    client.fetchPlays("../../etc&x=1", [&](const service_client::PlaysAnswer& a) { answer = a; });
    ASSERT_TRUE(testing_support::settle(h));
    EXPECT_EQ(answer->outcome, Outcome::NetworkError);
    EXPECT_EQ(server.requests().size(), asked);
}

// The lists' third section: one plays mark per row, or the list is no list; without it, as before.
TEST(ServiceClient, TheRowsPlaysMarksAreReadOnePerRow) {
    const std::string id = "3fa9b0c1d2e3f40516273849a5b6c7d8", other = "00000000000000000000000000000001";
    // A star separates sections, a tilde rows and a hash the fields of a row. This body has two
    // sections, the second with two rows, and the cases append the third.
    const std::string rows =
        "0*Ann#1#5200#2026-12-31#Linux PC#PC#Linux~Bob#2#4100#2026-12-31#Online#Unknown#Android";
    // A mark is V or R followed by an id, or a bare U, which reads as an empty id. Two rows with V
    // plus id and then U give the id and an empty string. One malformed mark, or a wrong number of
    // them, refuses the whole list and gives no ids. An empty third section passes only when there
    // are no rows, as in 0**.
    const struct {
        const char* name;
        std::string body;
        bool isList;
        std::vector<std::string> ids;
    } cases[] = {
        {"no section", rows, true, {}},
        {"proven and none", rows + "*V" + id + "~U", true, {id, ""}},
        {"stored unproven", rows + "*U~R" + other, true, {"", other}},
        {"no rows, no marks", "0**", true, {}},
        {"a mark short", rows + "*V" + id, false, {}},
        {"a mark more", rows + "*U~U~U", false, {}},
        {"an empty section", rows + "*", false, {}},
        {"an unknown mark", rows + "*X" + id + "~U", false, {}},
        {"an id in capitals", rows + "*V3FA9B0C1D2E3F40516273849A5B6C7D8~U", false, {}},
        {"an id too short", rows + "*V" + id.substr(1) + "~U", false, {}},
        {"a U with an id", rows + "*U" + id + "~U", false, {}},
        {"an empty mark", rows + "*V" + id + "~~U", false, {}},
        {"a fourth section", rows + "*U~U*U", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service_client::isScoreList(c.body), c.isList);
        // The ids can be empty although the rows are not: a list without the third section is
        // valid and has none. Code that pairs ids with rows must allow for that.
        EXPECT_EQ(service_client::playsIds(c.body), c.ids);
        if (c.isList) {
            // The rows are counted only for accepted lists. The body starting with 0** is the one
            // without rows; the others have two.
            EXPECT_EQ(service_client::scoreRows(c.body).size(), c.body.starts_with("0**") ? 0u : 2u);
        }
    }
}

// The two pairs have different values throughout, so an id joined with the other platform's
// signature would fail.
TEST(ServiceClient, AndroidHasAnInterstitialPairOfItsOwn) {
    game::BuildSettings settings;
    settings.serviceBaseUrl = "https://scores.example";
    settings.interstitialAppId = "desktop-id";
    settings.interstitialSignature = "desktop-signature";
    settings.interstitialAppIdAndroid = "android-id";
    settings.interstitialSignatureAndroid = "android-signature";
    // Only the exact name Android selects the Android pair. Any other name here, the empty one
    // included, falls back to the general pair.
    for (const char* platform : {"Android", "Linux", "iPhone OS", ""}) {
        SCOPED_TRACE(platform);
        const bool android = std::string(platform) == "Android";
        const service_client::Identity id = service_client::identityFor(settings, platform);
        EXPECT_EQ(id.baseAddress, "https://scores.example");
        EXPECT_EQ(id.interstitialAppId, android ? "android-id" : "desktop-id");
        EXPECT_EQ(id.interstitialSignature, android ? "android-signature" : "desktop-signature");
        // The settings above say nothing of these two ids, and they come out the same on each
        // platform.
        EXPECT_EQ(id.scoreAppId, 10002);
        EXPECT_EQ(id.adsAppId, 4030);
    }
}

}  // namespace
