// Which path answers what: each route's status and headers, HEAD beside GET, and paths that only look like
// a route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace testing_service {
namespace {

// The answer's status line and headers without the Date line, and what follows them.
struct RawAnswer {
    std::string head;
    std::string body;
};

// Asks the service to close after answering, so exchangeRaw returns at the close and does not wait
// out its 5 seconds.
RawAnswer ask(int port, const std::string& method, const std::string& target) {
    std::string raw = exchangeRaw(port, method + " " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    size_t end = raw.find("\r\n\r\n");
    // An answer with no blank line, or none at all, is kept whole as the head, so the failure
    // messages can show it.
    if (end == std::string::npos) return {raw, ""};
    // The head keeps the line end of its last header; a search for a full header line then also
    // matches when that header comes last.
    RawAnswer answer{raw.substr(0, end + 2), raw.substr(end + 4)};
    size_t date = answer.head.find("\r\nDate: ");
    // GET and HEAD may fall in different seconds, so Date would break their comparison. The cut
    // runs from the line end before Date up to the one after it, which leaves the neighbouring
    // headers properly separated.
    if (date != std::string::npos) answer.head.erase(date, answer.head.find("\r\n", date + 2) - date);
    return answer;
}

class Routes : public ::testing::Test {
  protected:
    // Declared before the service, so it is destroyed after it: the process has ended when its
    // database folder is removed.
    TempDir dir;
    Service svc{{"--database", "sqlite:" + dir.path() + "/s.db", "--submits-per-minute", "0", "--verification",
                 "optional"}};
};

TEST_F(Routes, EachPathAnswersWithItsTypeAndCachingAndHeadWithTheSameHeaders) {
    // Each string holds two header lines and is searched for as one piece, so their order and
    // adjacency are checked too.
    const std::string text = "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n";
    const std::string json = "Content-Type: application/json\r\nCache-Control: no-store\r\n";
    struct Case {
        std::string target;
        int status;
        std::string headers;
    };
    // The cases run in order against one service. For replays, 32 zeros is a well-formed id that
    // nothing has, hence 404, while a single 0 is no id at all, hence 400.
    const std::vector<Case> cases = {
        {"/health", 200, text},
        {"/api/getphone/getscore.php?appid=10002&type=1&oldscore=0&time=0", 200, text},
        {"/api/getphone/getscore2.php?appid=10002", 200, text},
        {"/api/getphone/getscore3.php?appid=10002", 200, text},
        {"/api/getphone/sendscore.php?appid=10002&username=Ann&score=5", 200, text},
        {"/api/getphone/ads.php?appid=4030", 200, json},
        {"/api/getphone/interstitial.php?appid=8daf6830524fc324e7ad4bb3"
         "&signature=3edbdb0a2c5540f6f045290072b01d0e0ef93ab5",
         200, json},
        {"/ads/closex.png", 200, "Content-Type: image/png\r\nCache-Control: max-age=3600\r\n"},
        {"/about", 200, "Content-Type: text/html; charset=utf-8\r\nCache-Control: max-age=3600\r\n"},
        {"/", 200, "Content-Type: text/html; charset=utf-8\r\nCache-Control: max-age=3600\r\n"},
        {"/api/getphone/ads.php?appid=10002", 400, text},
        {"/api/getphone/interstitial.php?appid=8daf6830524fc324e7ad4bb3"
         "&signature=0000000000000000000000000000000000000000",
         403, text},
        {"/ads/missing.png", 404, text},
        {"/api/getphone/replays.php?appid=10002&id=" + std::string(32, '0'), 404, text},
        {"/api/getphone/replays.php?appid=10002&id=0", 400, text},
        {"/health?" + std::string(9000, 'a'), 414, text},
    };
    for (const Case& c : cases) {
        RawAnswer got = ask(svc.port(), "GET", c.target);
        EXPECT_TRUE(got.head.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
            << c.target << got.head;
        // The leading line end ties the match to the start of a header line.
        EXPECT_NE(got.head.find("\r\n" + c.headers), std::string::npos) << c.target << got.head;
        EXPECT_NE(got.head.find("Content-Length: " + std::to_string(got.body.size()) + "\r\n"),
                  std::string::npos)
            << c.target << got.head;
        RawAnswer head = ask(svc.port(), "HEAD", c.target);
        // Equal heads include Content-Length: HEAD must announce the size of GET's body while
        // sending none.
        EXPECT_EQ(head.head, got.head) << c.target;
        EXPECT_EQ(head.body, "") << c.target;
    }
}

TEST_F(Routes, PathsThatOnlyLookLikeARouteAreNotFound) {
    for (const char* target : {"/nowhere", "/HEALTH", "/health/", "//health", "/healthz", "/abou", "/about/",
                               "/ads", "/ads/", "/ads/.hidden", "/ads/sub/closex.png", "/api/getphone/",
                               "/api/getphone/getscore4.php?appid=10002", "/api/getphone/getscore.phpx"}) {
        RawAnswer got = ask(svc.port(), "GET", target);
        EXPECT_TRUE(got.head.starts_with("HTTP/1.1 404 Not Found\r\n")) << target << got.head;
        EXPECT_EQ(got.body, "Not found") << target;
    }
}

}  // namespace
}  // namespace testing_service
