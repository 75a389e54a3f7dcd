// Bad input and abuse on both backends: refused names and scores, injection, the rate limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fixture.h"

namespace testing_service {
namespace {

const std::string kSubmit = "/api/getphone/sendscore.php?";
// Starts with "&" so that it can follow any query. The last two cases of the table leave it out,
// since each sends a type or devicename of its own.
const std::string kTail = "&platform=Linux&devicename=Phone&phone=0&telco=Wifi&resolution=1x1&type=1";

// The fixture starts the service with the rate limit off. With a limit, this many requests from
// one address would soon get 429 instead of the 400 under test.
TEST_P(BothBackends, RefusesBadSubmitsAndStoresNone) {
    auto svc = start();
    std::string elevenAccents;
    // Each %C3%A9 is one letter of two bytes, so eleven make 22 bytes: over a limit of 20 bytes,
    // though not over one of 20 characters.
    for (int i = 0; i < 11; ++i) elevenAccents += "%C3%A9";
    struct Case {
        const char* what;
        std::string query;
    };
    const std::vector<Case> refused = {
        {"unknown appid", "appid=999&username=Ann&score=5" + kTail},
        {"no appid", "username=Ann&score=5" + kTail},
        {"list separator *", "appid=10002&username=a%2Ab&score=5" + kTail},
        {"list separator ~", "appid=10002&username=a~b&score=5" + kTail},
        {"list separator #", "appid=10002&username=a%23b&score=5" + kTail},
        {"list separator |", "appid=10002&username=a%7Cb&score=5" + kTail},
        {"SQL in the name", "appid=10002&username=x%27%29%3B%20DROP%20TABLE%20scores%3B--&score=5" + kTail},
        {"21 bytes", "appid=10002&username=" + std::string(21, 'a') + "&score=5" + kTail},
        {"11 two-byte letters", "appid=10002&username=" + elevenAccents + "&score=5" + kTail},
        {"empty name", "appid=10002&username=&score=5" + kTail},
        {"spaces only", "appid=10002&username=%20%20&score=5" + kTail},
        {"NUL in the name", "appid=10002&username=An%00n&score=5" + kTail},
        {"bad UTF-8", "appid=10002&username=A%C3%28&score=5" + kTail},
        {"overlong UTF-8", "appid=10002&username=A%C0%AF&score=5" + kTail},
        {"UTF-16 surrogate", "appid=10002&username=A%ED%A0%80&score=5" + kTail},
        {"bad escape", "appid=10002&username=A%G1&score=5" + kTail},
        {"zero-width characters only",
         "appid=10002&username=%E2%80%8B%E2%80%8C%E2%80%8D%EF%BB%BF&score=5" + kTail},
        {"blank once the invisible is gone",
         "appid=10002&username=%E2%80%8B%20%C2%A0%E3%80%80&score=5" + kTail},
        {"right-to-left override", "appid=10002&username=Ann%E2%80%AEnnA&score=5" + kTail},
        {"bidi isolate", "appid=10002&username=%E2%81%A6Ann&score=5" + kTail},
        {"C1 control", "appid=10002&username=An%C2%85n&score=5" + kTail},
        {"negative score", "appid=10002&username=Ann&score=-1" + kTail},
        {"fraction", "appid=10002&username=Ann&score=1.5" + kTail},
        {"exponent", "appid=10002&username=Ann&score=1e3" + kTail},
        {"huge score", "appid=10002&username=Ann&score=99999999999" + kTail},
        {"no score", "appid=10002&username=Ann" + kTail},
        {"other type", "appid=10002&username=Ann&score=5&type=2"},
        {"bad UTF-8 device", "appid=10002&username=Ann&score=5&devicename=%FF"},
    };
    for (auto& c : refused) EXPECT_EQ(get(svc->port(), kSubmit + c.query).status, 400) << c.what;
    EXPECT_EQ(
        get(svc->port(), kSubmit + "appid=10002&username=Ann&score=5&x=" + std::string(9000, 'a')).status,
        414);
    // Checked before the accepted names below, whose rows would hide one left by a refused
    // request.
    EXPECT_TRUE(list(svc->port(), List::AllTime).empty());

    // Marks, spaces inside, non-ASCII symbols and 20 bytes exactly are fine.
    // So is a joiner inside a name, as emoji and some scripts need.
    for (std::string name : {"Ñandú €", "Zoë 1", "¿Qué £ ¥", "abcdefghijklmnopqrst", "Bo \u200d\U0001F4BB"})
        EXPECT_EQ(submit(svc->port(), {name, 7}).status, 200) << name;
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 5u);
}

// In a name the separators are grounds for refusal; in the device and platform they are dropped
// and the rest is kept.
TEST_P(BothBackends, FreeTextIsStoredLiterallyWithoutTheSeparators) {
    auto svc = start();
    const std::string injection = "x'); DROP TABLE scores;--";
    ASSERT_EQ(submit(svc->port(), {"Ann", 9, injection + " *~#|", "Robert'); --"}).status, 200);
    ASSERT_EQ(submit(svc->port(), {"Bo", 8, "", ""}).status, 200);
    // The old service is ended first: svc = start() alone would launch the second process before
    // destroying the first.
    svc.reset();
    svc = start();
    auto rows = list(svc->port(), List::AllTime);
    ASSERT_EQ(rows.size(), 2u);
    // The " *~#|" sent after the injection is gone entirely, the space in front of the separators
    // included.
    EXPECT_EQ(rows[0][5], injection);
    EXPECT_EQ(rows[0][6], "Robert'); --");
    EXPECT_EQ(rows[1][5], "Unknown");
    EXPECT_EQ(rows[1][6], "Unknown");
}

// start() puts these flags after the fixture's own, so the test relies on the later
// --submits-per-minute overriding the 0. No --trusted-proxy is given, so the X-Forwarded-For lines
// must count for nothing.
TEST_P(BothBackends, SixSubmitsAMinutePerAddressWhateverTheClientClaims) {
    auto svc = start({"--submits-per-minute", "6", "--verification", "optional"});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(
            submit(svc->port(), {"Ann", i}, "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n").status,
            200);
    // An address not claimed before: if the header were believed, this would be a new client's
    // first submit and get 200.
    EXPECT_EQ(submit(svc->port(), {"Ann", 99}, "X-Forwarded-For: 10.9.9.9\r\n").status, 429);
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 6u);
    setClock(clock, kFriday + 61);
    EXPECT_EQ(submit(svc->port(), {"Ann", 100}).status, 200);
}

TEST_P(BothBackends, SubmitsArrivingTogetherStillStopAtTheLimit) {
    auto svc = start({"--submits-per-minute", "6"});
    // Each thread writes only its own element, so no lock is needed; the packed bits of a
    // vector<bool> would race.
    std::vector<int> statuses(12);
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
        clients.emplace_back([&, i] { statuses[i] = submit(svc->port(), {"Ann", i}).status; });
    for (auto& t : clients) t.join();
    // Which six get in depends on timing, so only totals are checked. Six and six account for all
    // twelve, which leaves no room for a lost connection or another status.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 6) << ::testing::PrintToString(statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 6);
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 6u);
}

TEST_P(BothBackends, BehindATrustedProxyEachForwardedClientHasItsOwnLimit) {
    auto svc = start({"--submits-per-minute", "2", "--trusted-proxy", "127.0.0.1"});
    // The left-most entry is the client's own claim; the right-most was written by our proxy.
    auto from = [](const std::string& client) { return "X-Forwarded-For: 6.6.6.6, " + client + "\r\n"; };
    // Four submits over loopback with a limit of 2: counted by the connection's address, the
    // second round would already get 429.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(submit(svc->port(), {"Ann", i}, from("10.0.0.1")).status, 200);
        EXPECT_EQ(submit(svc->port(), {"Bo", i}, from("10.0.0.2")).status, 200);
    }
    EXPECT_EQ(submit(svc->port(), {"Ann", 9}, from("10.0.0.1")).status, 429);
    EXPECT_EQ(submit(svc->port(), {"Cy", 9}, from("10.0.0.3")).status, 200);
    // A client may send a forwarded line of its own; our proxy then adds its line after it.
    auto forged = [](int i, const std::string& client) {
        // The forged first line differs for each submit: if it were the one read, the third submit
        // would look like a new client and pass.
        return "X-Forwarded-For: 7.7.7." + std::to_string(i) + "\r\nX-Forwarded-For: " + client + "\r\n";
    };
    for (int i = 0; i < 2; ++i) EXPECT_EQ(submit(svc->port(), {"Dee", i}, forged(i, "10.0.0.4")).status, 200);
    EXPECT_EQ(submit(svc->port(), {"Dee", 9}, forged(9, "10.0.0.4")).status, 429);
}

// A retry carries the submit id of the first try: it is answered as taken and stores nothing, even when
// the first answer was lost and the address has reached its limit since.
TEST_P(BothBackends, ARepeatedSubmitIdIsTakenOnce) {
    auto svc = start({"--submits-per-minute", "2", "--verification", "optional"});
    const std::string x(32, 'a'), y(32, 'b'), z(32, 'c');
    auto send = [&](const std::string& name, const std::string& id) {
        return submit(svc->port(), {name, 10, "Phone", "Linux", id}).status;
    };
    // With a limit of 2, Ann's first submit uses one place, her repeat none and Bo's the other, so
    // Cy's is one too many. Had the repeat counted, Bo would be refused.
    EXPECT_EQ(send("Ann", x), 200);
    EXPECT_EQ(send("Ann", x), 200);
    EXPECT_EQ(send("Bo", y), 200);
    EXPECT_EQ(send("Ann", x), 200) << "a repeat is not a new submit, whatever the limit";
    EXPECT_EQ(send("Cy", z), 429);
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), (std::vector<std::string>{"Ann", "Bo"}));

    // Retries arriving together, in one transaction or in several, still make one row.
    setClock(clock, kFriday + 61);
    const std::string w = "0123456789abcdef0123456789abcdef";
    std::vector<int> statuses(8);
    std::vector<std::thread> clients;
    // Eight at once against a limit of 2: all get 200 only if the repeats are recognised rather
    // than counted.
    for (int i = 0; i < 8; ++i) clients.emplace_back([&, i] { statuses[i] = send("Dee", w); });
    for (auto& t : clients) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 8) << ::testing::PrintToString(statuses);
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 3u);

    // An id of another form counts as none: the score is stored each time rather than lost.
    setClock(clock, kFriday + 122);
    // Capitals do not fit the form of the ids above, so both submits count as new and together
    // fill the limit of 2. The clock moved on first so that Dee's submit no longer takes a place.
    const std::string upper(32, 'A');
    EXPECT_EQ(send("Eve", upper), 200);
    EXPECT_EQ(send("Eve", upper), 200);
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 5u);

    // Ids are kept a day, not for ever.
    setClock(clock, kFriday + kDay + 200);
    // By the service's clock x is now 86,600 seconds old, past the day of 86,400. The sleep lets
    // real time pass, which moving the clock does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(send("Ann", x), 200);
    // A remembered id would have been answered 200 too; only the sixth row shows that it was
    // forgotten.
    EXPECT_EQ(list(svc->port(), List::AllTime).size(), 6u);
}

}  // namespace
}  // namespace testing_service
