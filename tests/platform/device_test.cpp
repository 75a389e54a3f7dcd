// Device services, the game's random generator and UTF-8 shortening.
#include "platform/device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "platform/random.h"
#include "platform/utf8.h"

namespace {

using platform::Device;
using platform::Random;

// ---- Device ----

TEST(DeviceTest, OpensOnlyWebAddresses) {
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/a?b=c&d=%20", true},
        {"HtTpS://EXAMPLE.com", true},
        {"http://", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"httpx://example.com", false},
        {"http:/example.com", false},
        {" http://example.com", false},
        {"http://exa mple.com", false},
        {"http://example.com\n", false},
        {"http://exa\tmple.com", false},
        {"http://example.com\x7f", false},
        {"http://example.com/\xc2\x9b", false},  // U+009B, a control character in UTF-8
        {std::string("http://a\0b", 10), false},
        {"", false},
    };
    Device device;
    std::vector<std::string> opened;
    device.setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(device.openUrl(c.url), c.opened) << c.url;
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_EQ(opened, expected);  // refused addresses never reach the opener
}

TEST(DeviceTest, OpenUrlReportsTheOpenersFailure) {
    Device device;
    device.setUrlOpener([](const std::string&) { return false; });
    EXPECT_FALSE(device.openUrl("https://example.com"));
}

TEST(DeviceTest, IdleTimerDrivesTheScreenSaverOnceVideoIsUp) {
    Device device;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    device.setIdleTimer(false);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EXPECT_FALSE(device.idleTimer());
    device.setIdleTimer(true);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // Without video the wish is only remembered, for the backend to apply.
    device.setIdleTimer(false);
    EXPECT_FALSE(device.idleTimer());
}

TEST(DeviceTest, PlatformNameAndQuitRequest) {
    Device device;
    EXPECT_FALSE(device.platformName().empty());
    EXPECT_NE(device.platformName(), "iOS");
    EXPECT_EQ(device.isSimulator(), GEMFALL_SIMULATOR != 0);
    EXPECT_FALSE(device.quitRequested());
    device.requestQuit();
    EXPECT_TRUE(device.quitRequested());
}

// ---- Random ----

TEST(RandomTest, SameSeedSameSequenceOnEveryPlatform) {
    // Fixed values: replays and tests depend on a seed giving exactly this sequence everywhere.
    Random r(42);
    std::vector<int> dice;
    for (int i = 0; i < 10; ++i) dice.push_back(r.integer(1, 6));
    EXPECT_EQ(dice, (std::vector<int>{1, 6, 5, 5, 1, 6, 5, 3, 5, 6}));
    EXPECT_DOUBLE_EQ(r.next(), 0.15599452033620265);
    // Unseeded, the full range is the engine's raw output: the standard's first value for its default seed.
    EXPECT_EQ(Random().integer(INT_MIN, INT_MAX), static_cast<int>(3499211612LL + INT_MIN));

    Random a, b;
    a.seed(7);
    b.seed(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.integer(1000), b.integer(1000));
    a.seed(7);
    Random c(7);
    EXPECT_EQ(a.next(), c.next());  // reseeding starts over
}

TEST(RandomTest, IntegersStayInsideInclusiveBoundsInEitherOrder) {
    Random r(1);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.integer(3, -2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);  // both ends are reached
    for (int i = 0; i < 200; ++i) {
        int v = r.integer(4);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 4);
    }
    EXPECT_EQ(r.integer(5, 5), 5);
    EXPECT_EQ(r.integer(1), 1);
    r.integer(INT_MIN, INT_MAX);  // the full range must not overflow (the sanitizer build checks)
    for (int i = 0; i < 2000; ++i) {
        double d = r.next();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(RandomTest, LargeRangesAreNotBiased) {
    // A range of three quarters of 2^32: plain modulo would give its first third half of all draws.
    Random r(3);
    const int lo = INT_MIN, third = 1 << 30, hi = third - 1;  // hi - lo + 1 = 3 * 2^30
    int low = 0;
    const int n = 30000;
    for (int i = 0; i < n; ++i)
        if (r.integer(lo, hi) < lo + third) ++low;
    EXPECT_NEAR(static_cast<double>(low) / n, 1.0 / 3, 0.02);
}

// ---- UTF-8 ----

TEST(Utf8Test, ShortensByCharactersNeverSplittingOne) {
    struct Case {
        std::string text;
        size_t n;
        std::string shortened;
        size_t length;
    };
    const Case cases[] = {
        {"Hello", 5, "Hello", 5},
        {"Hello", 9, "Hello", 5},
        {"Hello", 3, "Hel...", 5},
        {"Hello", 0, "...", 5},
        {"", 0, "", 0},
        {"héllo", 2, "hé...", 5},
        {"日本語!", 3, "日本語...", 4},
        {"😀😀", 1, "😀...", 2},
        // Octal escapes end after three digits, so the letters after them stay letters.
        {"\377abc", 2, "\377a...", 4},       // stray byte
        {"\346\227ab", 1, "\346...", 4},     // truncated sequence
        {"\300\257x", 2, "\300\257...", 3},  // overlong form
        {"\xed\xa0\x80", 1, "\xed...", 3},   // surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::utf8Shorten(c.text, c.n), c.shortened);
        EXPECT_EQ(platform::utf8Length(c.text), c.length);
    }
    EXPECT_EQ(platform::utf8Shorten("abcdef", 2, "…"), "ab…");
    EXPECT_EQ(platform::utf8Shorten("ab", 2, "…"), "ab");
}

}  // namespace
