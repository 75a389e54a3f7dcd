// House ads, interstitials and the files the service hands out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support.h"

namespace testing_service {
namespace {

// Runs a service on a copy of the shipped ads configuration and checks over HTTP what its ads
// endpoints and ads folder answer. Each test on this fixture has its own folder, database and
// service, so it may rewrite `adsFile` while the service runs and look at the next answer. The
// order of the members matters: `adsFile` is built from `dir`, and the service, declared last,
// goes before the folder it works in.
class Ads : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(GEMFALL_SERVICE_HOME) + "/config/ads.json", adsFile);
        svc = std::make_unique<Service>(std::vector<std::string>{
            "--database", "sqlite:" + dir.path() + "/s.db", "--ads-config", adsFile});
    }
    nlohmann::json ads() {
        Response r = get(svc->port(), "/api/getphone/ads.php?appid=4030");
        EXPECT_EQ(r.status, 200);
        return nlohmann::json::parse(r.body, nullptr, false);
    }
    // Turns an absolute address from an answer into the path that `get` takes. With port 8080 the
    // base is 21 characters long, and what follows it is the path.
    std::string path(const std::string& address) {
        std::string base = "http://127.0.0.1:" + std::to_string(svc->port());
        EXPECT_TRUE(address.starts_with(base)) << address;
        return address.substr(base.size());
    }
    TempDir dir;
    std::string adsFile = dir.path() + "/ads.json";
    std::unique_ptr<Service> svc;
};

TEST_F(Ads, ShippedHouseAdsAreOnAndTheirPicturesAreServed) {
    auto j = ads();
    EXPECT_EQ(j["statusads"], 2);
    EXPECT_GT(j["count"].get<int>(), 0);
    std::string img = j["img"];
    int pictures = 0;
    // `img` holds addresses joined by '~'. The end of the text stands in for a separator after the
    // last one, and stepping past it ends the loop: for "a~bc", `from` is 0, then 2, then 5, over
    // the size of 4, with two pictures counted.
    for (size_t from = 0, at; from <= img.size(); from = at + 1, ++pictures) {
        at = std::min(img.find('~', from), img.size());
        Response r = get(svc->port(), path(img.substr(from, at - from)));
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.starts_with("\x89PNG"));
    }
    EXPECT_GE(pictures, 2);
    EXPECT_EQ(get(svc->port(), path(j["btnclose"])).status, 200);
    std::string link = j["link"];
    Response page = get(svc->port(), path(link.substr(0, link.find('~'))));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Gemfall"), std::string::npos);
    EXPECT_EQ(get(svc->port(), "/api/getphone/ads.php?appid=10002").status, 400);
    EXPECT_EQ(get(svc->port(), "/ads/../config/ads.json").status, 404);
    // %2e is a dot and %2f a slash, so this is the path above in escaped form. The file exists,
    // since SetUp copies it, so a 404 is a refusal and not a file that happens to be absent.
    EXPECT_EQ(get(svc->port(), "/ads/%2e%2e%2fconfig%2fads.json").status, 404);
}

TEST_F(Ads, EditedFileIsServedWithoutRestartAndABrokenEditKeepsTheLastGood) {
    ads();
    // The temporary stream is closed at the end of the statement, so the new text is in the file
    // before the next request.
    std::ofstream(adsFile)
        << R"({"statusads": 0, "count": 1, "img": "https://cdn.example/a.png", "link": ["/about"]})";
    auto j = ads();
    EXPECT_EQ(j["statusads"], 0);
    EXPECT_EQ(j["img"], "https://cdn.example/a.png");
    EXPECT_EQ(j["link"], "http://127.0.0.1:" + std::to_string(svc->port()) + "/about");
    std::ofstream(adsFile) << "{ not json";
    // Zero comes from the edit above. The shipped file says 2, so falling back to that one would
    // fail here.
    EXPECT_EQ(ads()["statusads"], 0);
}

TEST_F(Ads, InterstitialOnlyForTheGamesOwnPairs) {
    std::ifstream in(GEMFALL_SETTINGS_FILE);
    auto settings = nlohmann::json::parse(in);
    auto ask = [&](const std::string& appid, const std::string& signature) {
        return get(svc->port(), "/api/getphone/interstitial.php?appid=" + appid + "&signature=" + signature);
    };
    for (std::string suffix : {"", "Android"}) {
        std::string appid = settings["interstitialAppId" + suffix],
                    signature = settings["interstitialSignature" + suffix];
        Response r = ask(appid, signature);
        ASSERT_EQ(r.status, 200) << suffix;
        auto j = nlohmann::json::parse(r.body);
        EXPECT_GT(j["min_seconds"].get<int>(), 0);
        EXPECT_FALSE(j["link"].get<std::string>().empty());
        EXPECT_TRUE(get(svc->port(), path(j["img"])).body.starts_with("\x89PNG"));
    }
    std::string appid = settings["interstitialAppId"], signature = settings["interstitialSignature"];
    std::string otherSignature = settings["interstitialSignatureAndroid"];
    // A known id with the other platform's signature: each half is valid but the pair is not,
    // hence 403. The malformed values below get 400 instead.
    EXPECT_EQ(ask(appid, otherSignature).status, 403);
    EXPECT_EQ(ask(std::string(24, '0'), signature).status, 403);
    EXPECT_EQ(ask(appid.substr(1), signature).status, 400);
    EXPECT_EQ(ask(appid, signature + "0").status, 400);
    EXPECT_EQ(ask("zz" + appid.substr(2), signature).status, 400);
}

TEST(AdsFolder, OnlyItsRegularFilesAreServedAndNothingInItHoldsUpTheService) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() + "/ads");
    std::ofstream(dir.path() + "/ads/real.png") << "\x89PNG picture";
    std::ofstream(dir.path() + "/secret.txt") << "not for the players";
    fs::create_symlink(dir.path() + "/secret.txt", dir.path() + "/ads/link.png");
    fs::create_directory(dir.path() + "/ads/folder.png");
    std::string fifo = dir.path() + "/ads/pipe.png";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which would
    // hold up a thread that opened this one the plain way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    {
        // One loop: a request that blocked it would leave nobody to answer the next.
        Service svc({"--database", "sqlite:" + dir.path() + "/s.db", "--ads-dir", dir.path() + "/ads",
                     "--threads", "1"});
        EXPECT_EQ(get(svc.port(), "/ads/real.png").status, 200);
        for (const char* name : {"link.png", "folder.png", "pipe.png"})
            EXPECT_EQ(get(svc.port(), std::string("/ads/") + name).status, 404) << name;
        EXPECT_EQ(get(svc.port(), "/health").status, 200);
        // Should a loop be stuck opening the FIFO, a writer lets it go so the service can stop.
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails while nobody has the FIFO open for reading, so a
        // negative result is the good case.
        if (writer >= 0) close(writer);
    }
}

// A wait of a day before the close button once locked the game: the service refuses a configuration with a
// number out of its range, as it does one that is not JSON, and keeps the last good one.
TEST_F(Ads, AnInterstitialNumberOutOfItsRangeIsRefused) {
    std::ifstream in(GEMFALL_SETTINGS_FILE);
    auto settings = nlohmann::json::parse(in);
    auto answer = [&] {
        Response r =
            get(svc->port(),
                "/api/getphone/interstitial.php?appid=" + settings["interstitialAppId"].get<std::string>() +
                    "&signature=" + settings["interstitialSignature"].get<std::string>());
        EXPECT_EQ(r.status, 200);
        return nlohmann::json::parse(r.body, nullptr, false);
    };
    // The shipped policy: the game spaces its interstitials.
    auto shipped = answer();
    EXPECT_GT(shipped["gap_seconds"].get<int>(), 0);
    EXPECT_GT(shipped["gap_results"].get<int>(), 0);
    EXPECT_GT(shipped["first_after_seconds"].get<int>(), 0);
    auto config = nlohmann::json::parse(std::ifstream(adsFile));
    for (const char* bad :
         {R"({"min_seconds": 86400})", R"({"min_seconds": 31})", R"({"min_seconds": -1})",
          R"({"min_seconds": 2.5})", R"({"gap_seconds": -60})", R"({"gap_results": "3"})"}) {
        SCOPED_TRACE(bad);
        auto edited = config;
        // A valid change in the same file, used as a marker: if the service took the good parts
        // and dropped just the bad number, `statusads` would read 0.
        edited["statusads"] = 0;
        // `update` overwrites the named key and keeps the rest of the shipped policy. As `edited`
        // is a fresh copy, each round has one bad value.
        edited["interstitial"].update(nlohmann::json::parse(bad));
        std::ofstream(adsFile) << edited.dump();
        EXPECT_EQ(answer()["min_seconds"], shipped["min_seconds"]);
        EXPECT_EQ(ads()["statusads"], 2);  // the whole file waits for a good edit
    }
    // 30 is accepted where 31 was refused, so 30 is the top of the range. It also shows that a
    // good edit is taken after a row of refused ones.
    config["interstitial"]["min_seconds"] = 30;
    std::ofstream(adsFile) << config.dump();
    EXPECT_EQ(answer()["min_seconds"], 30);
}

}  // namespace
}  // namespace testing_service
