// The leaderboard against the real service (seeded with known scores) and against a hostile server: the
// lists and their cache, the offline notice, bad bodies, paging, key scrolling, swipes and leaving early.
#include "screens/leaderboard.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/utf8.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "support.h"
#include "support/ads_service.h"
#include "support/game_harness.h"
#include "screens/menu.h"

namespace {

using screens::LeaderboardScene;
namespace fs = std::filesystem;

// Answers each list path with what the test set, after a delay of real time: a body, a redirect, or a
// list sent a little at a time for as long as the server runs.
class HostileServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        int delayMs = 0;
        std::string redirect;  // a Location to send with a 302 instead
        bool drip = false;     // 64 bytes every 100 ms: faster than any low-speed limit, never done
    };
    HostileServer() {
        server_.Get(R"(/api/getphone/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            {
                std::lock_guard lock(mutex_);
                r = replies_[req.path];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
            if (!r.redirect.empty()) return res.set_redirect(r.redirect);
            res.status = r.status;
            if (!r.drip) return res.set_content(r.body, "text/plain");
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset > 0)
                    for (int i = 0; i < 10 && !stopping_; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stopping_) return false;
                const std::string part =
                    offset == 0 ? "0*" : "P#1#1#2026-12-25#Wifi#Phone#Linux~" + std::string(30, 'x');
                return sink.write(part.data(), part.size());
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the server runs is lost and the join would hang: wait until it runs.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostileServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    void set(int tab, Reply r) {
        std::lock_guard lock(mutex_);
        replies_[service_client::listPath(leaderboard::kTabs[size_t(tab - 1)].list)] = std::move(r);
    }
    void setAll(const Reply& r) {
        for (int tab = 1; tab <= 3; ++tab) set(tab, r);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

// n rows in the service's form: names P1, P2, ...
std::string listBody(int n) {
    std::string body = "0*";
    for (int i = 1; i <= n; ++i)
        body += (i > 1 ? "~P" : "P") + std::to_string(i) + "#" + std::to_string(i) + "#" +
                std::to_string(100000 - i) + "#2026-12-25#Wifi#Phone#Linux";
    return body;
}

struct Rig {
    testing_support::GameHarness h;

    explicit Rig(const std::string& serviceUrl, const fs::path& docs = {})
        : h(platform::RuntimeOptions{.documentsDir = docs}) {
        sounds::loadGameSounds();
        key_controller::installKeys(key_controller::defaultMapping());
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        h.app().service = testing_support::serviceClient(h, serviceUrl);
        screens::registerScreen<LeaderboardScene>(h.rt());
        h.rt().scenes().registerScene(screens::MenuScene::kName,
                                      [] { return std::make_unique<screens::GameScene>(); });
    }
    void open() {
        h.rt().scenes().open(LeaderboardScene::kName);
        h.frames(2);
        ASSERT_NE(screen(), nullptr);
    }
    // Every request answered (answers come in real time), then the fade-in.
    void settle() {
        ASSERT_TRUE(testing_support::settle(h));
        h.advance(500);
    }
    LeaderboardScene* screen() { return dynamic_cast<LeaderboardScene*>(h.rt().scenes().current()); }
    LeaderboardScene::Board& board(int tab) { return screen()->board[size_t(tab - 1)]; }
    platform::ListView* list(int tab) { return board(tab).listView.get(); }
    // The texts of a drawn row: rank, name, score, date, location.
    std::vector<std::string> row(int tab, int index) {
        std::vector<std::string> out;
        auto group = list(tab)->renderedRow(index);
        if (!group) return out;
        for (auto& c : group->children())
            if (auto t = std::dynamic_pointer_cast<bitmap_text::Text>(c)) out.push_back(t->text());
        return out;
    }
    std::shared_ptr<bitmap_text::Text> rowText(int tab, int index, size_t which) {
        std::vector<std::shared_ptr<bitmap_text::Text>> texts;
        for (auto& c : list(tab)->renderedRow(index)->children())
            if (auto t = std::dynamic_pointer_cast<bitmap_text::Text>(c)) texts.push_back(t);
        return texts.at(which);
    }
    dialogs::MessageDialog& notice() { return *screen()->messageDialog; }
    fs::path cacheFile(int tab) {
        return h.rt().files().documentsDir() / leaderboard::kTabs[size_t(tab - 1)].cacheFile;
    }
    bool cached(int tab) { return fs::exists(cacheFile(tab)); }
    std::string cache(int tab) { return testing_support::fileContents(cacheFile(tab)); }
    float stripX() { return screen()->boardPager->strip->x; }
    // A content point on the current tab's board, from the board's centre.
    platform::Point onBoard(float dx, float dy) {
        return screen()->boardPager->container->toScreen({dx, dy});
    }
};

TEST(Leaderboard, RealServiceListsAreShownCachedAndShownSilentlyOffline) {
    testing_service::TempDir dir;
    auto service = std::make_unique<testing_service::Service>(std::vector<std::string>{
        "--database", "sqlite:" + dir.path() + "/scores.db", "--submits-per-minute", "0", "--verification", "optional"});
    ASSERT_TRUE(service->running());
    for (auto [name, score] : {std::pair{"Ann", 300}, {"Bob", 200}, {"WWWWWWWWWWWWWWWWWWWW", 100}})
        ASSERT_EQ(testing_service::submit(service->port(), {.name = name, .score = score}).status, 200);
    const std::string url = "http://127.0.0.1:" + std::to_string(service->port());
    testing_support::TempDir docs;
    {
        Rig t(url, docs.path());
        t.h.app().scores.add(200);
        t.h.app().scores.beginSubmit();  // the player sent 200 before
        t.open();
        for (const leaderboard::Tab& tab : leaderboard::kTabs) {
            const std::string u = t.h.app().service->listAddress(tab.list, t.screen()->listQuery);
            EXPECT_TRUE(u.starts_with(url + "/api/getphone/getscore")) << u;
            EXPECT_NE(u.find("?appid=10002&type=1&oldscore=200&time="), std::string::npos) << u;
        }
        t.settle();
        EXPECT_FALSE(t.notice().isOpen());
        for (int tab = 1; tab <= 3; ++tab) {
            SCOPED_TRACE(tab);
            ASSERT_NE(t.list(tab), nullptr);
            EXPECT_EQ(t.list(tab)->alpha, 1);
            EXPECT_FALSE(t.board(tab).loading->isVisible);
            EXPECT_EQ(t.list(tab)->rowCount(), 3);
            const auto first = t.row(tab, 0);
            ASSERT_EQ(first.size(), 5u);
            EXPECT_EQ(first[0], "1");
            EXPECT_EQ(first[1], "Ann");
            EXPECT_EQ(first[2], "300");
            EXPECT_EQ(first[3].size(), 10u);  // the day of the submit
            EXPECT_TRUE(t.cache(tab).starts_with("2*Ann#1#300#")) << t.cache(tab);
        }
        // A name that fits is whole; a longer one is cut where its first line broke, and stays on one line.
        auto longName = t.rowText(1, 2, 1);
        EXPECT_TRUE(longName->text().ends_with("...")) << longName->text();
        EXPECT_LT(platform::utf8Length(longName->text()), 23u);
        EXPECT_EQ(longName->lines().size(), 1u);
        EXPECT_LE(longName->localBounds().width(), LeaderboardScene::kNameLineWidth);
        EXPECT_EQ(t.screen()->savedNote->text(), "");  // a fresh list says nothing of its age
    }
    service.reset();
    Rig t(url, docs.path());
    t.open();
    t.settle();
    EXPECT_FALSE(t.notice().isOpen());
    for (int tab = 1; tab <= 3; ++tab) {
        ASSERT_NE(t.list(tab), nullptr);
        EXPECT_EQ(t.list(tab)->rowCount(), 3);
        EXPECT_EQ(t.row(tab, 1)[1], "Bob");
        EXPECT_FALSE(t.board(tab).savedAt.empty());
    }
    EXPECT_TRUE(t.screen()->savedNote->text().starts_with("Saved ")) << t.screen()->savedNote->text();
    EXPECT_TRUE(t.screen()->savedNote->isVisible);
}

TEST(Leaderboard, FirstVisitOfflineGivesTheNoticeOncePerTabOverBlankBoards) {
    HostileServer server;
    server.set(1, {.status = 503, .body = "down"});
    server.set(2, {.body = std::string(2 * 1024 * 1024, 'x'), .delayMs = 400});  // too large: an error
    server.set(3, {.status = 500, .delayMs = 800});
    Rig t(server.url());
    t.open();
    std::vector<std::string> texts;
    size_t pending = t.h.rt().http().pending();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pending > 0 && std::chrono::steady_clock::now() < until) {
        t.h.frames(1);
        if (t.h.rt().http().pending() < pending) texts.push_back(t.notice().message->text());
        pending = t.h.rt().http().pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "The system is having problems or maintenance. Please try again in a few minutes!",
                  "Network connection error. Please check your network connection!",
                  "The system is having problems or maintenance. Please try again in a few minutes!"}));
    t.h.advance(500);
    EXPECT_TRUE(t.notice().isShown());
    EXPECT_EQ(t.notice().title->text(), "NOTICE");
    for (int tab = 1; tab <= 3; ++tab) {
        EXPECT_EQ(t.list(tab), nullptr);
        EXPECT_FALSE(t.board(tab).loading->isVisible);
        EXPECT_FALSE(t.cached(tab));
    }
    // Under the notice the screen's keys do nothing.
    t.h.press("right");
    t.h.advance(500);
    EXPECT_EQ(t.screen()->currentTab(), 1);
}

constexpr const char* kListError =
    "The list from the server could not be read. Please try again in a few minutes!";

// Only an answer in the service's form is shown and cached; anything else is not a list, and the player
// is told so.
TEST(Leaderboard, OnlyAnswersThatReadAsAListAreShownAndCached) {
    const struct {
        const char* name;
        std::string body;
        int rows;  // -1: not a list
        std::vector<std::string> first;
        size_t nameLetters = 0;  // the glyphs the first name shows; 0: not checked
    } cases[] = {
        {"no rows", "0*", 0, {}},
        {"ten thousand rows", listBody(10000), 10000, {"1", "P1", "99999", "2026-12-25", "Wifi"}},
        // A name's accented letters and the euro sign show; a letter of no font of ours is left out.
        {"letters with and without glyphs",
         "0*Zo\xc3\xab\xe2\x82\xac\xd0\x96#1#5#d#l#x#y",
         1,
         {"1", "Zo\xc3\xab\xe2\x82\xac\xd0\x96", "5", "d", "l"},
         4},
        {"a web page", "<!DOCTYPE html><html><body>*502 Bad Gateway*</body></html>", -1, {}},
        {"a gzip body", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03*\xcb\x48", 13), -1, {}},
        {"a lone star", "*", -1, {}},
        {"an empty body", "", -1, {}},
        {"no sections", "A#1#10#d#l#x#y", -1, {}},
        {"empty first section", "*A#1#10#d#l#x#y", -1, {}},
        {"a word as the first section", "H*A#1#10#d#l#x#y", -1, {}},
        {"an empty date", "0*A#1#10##Hanoi#x#y", -1, {}},
        {"empty fields", "0*##~#|#~~", -1, {}},
        {"a score that is no whole number", "0*A#1#1e309#d#l#x#y", -1, {}},
        {"invalid UTF-8", "0*\xff\xfe\xc3#1#2#d#l#x#y", -1, {}},
        {"a third section", "0*A#1#10#d#l#x#y*more", -1, {}},
    };
    HostileServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAll({.body = c.body});
        Rig t(server.url());
        t.open();
        t.settle();
        if (c.rows < 0) {
            EXPECT_EQ(t.list(1), nullptr);
            EXPECT_FALSE(t.cached(1));
            EXPECT_TRUE(t.notice().isShown());
            EXPECT_EQ(t.notice().message->text(), kListError);
            continue;
        }
        EXPECT_FALSE(t.notice().isOpen());
        ASSERT_NE(t.list(1), nullptr);
        EXPECT_EQ(t.list(1)->rowCount(), c.rows);
        EXPECT_LE(t.list(1)->renderedRows().size(), 4u);  // what the box shows, not what the list holds
        if (c.rows > 0) {
            EXPECT_EQ(t.row(1, 0), c.first);
        }
        if (c.nameLetters > 0) {
            EXPECT_EQ(t.rowText(1, 0, 1)->letters().size(), c.nameLetters);
        }
        EXPECT_EQ(t.cache(1), c.body);
        t.h.frames(2);  // drawn without a fault
    }
    // Too large is no answer at all: the network error, nothing cached.
    server.setAll({.body = std::string(16 * 1024 * 1024, '*')});
    Rig t(server.url());
    t.open();
    t.settle();
    EXPECT_EQ(t.list(1), nullptr);
    EXPECT_FALSE(t.cached(1));
    EXPECT_EQ(t.notice().message->text(), "Network connection error. Please check your network connection!");
}

// A bad answer over a good cache: the cache stays, and its list shows, marked as the one saved earlier.
TEST(Leaderboard, ABadAnswerKeepsTheLastGoodListAndSaysSo) {
    HostileServer server;
    for (const std::string& body : {std::string("<html><body>Sign in to the hotel Wifi</body></html>"),
                                    std::string("*"), std::string("\x1f\x8b\x08\x00*", 5), std::string()}) {
        SCOPED_TRACE(body);
        testing_support::TempDir docs;
        std::ofstream(docs.path() / "score1.sys") << listBody(2);
        server.setAll({.body = body});
        Rig t(server.url(), docs.path());
        t.open();
        t.settle();
        EXPECT_EQ(t.cache(1), listBody(2));
        ASSERT_NE(t.list(1), nullptr);
        ASSERT_EQ(t.list(1)->rowCount(), 2);
        EXPECT_EQ(t.row(1, 1)[1], "P2");
        EXPECT_TRUE(t.notice().isShown());
        EXPECT_EQ(t.notice().message->text(), kListError);
        EXPECT_TRUE(t.screen()->savedNote->text().starts_with("Saved ")) << t.screen()->savedNote->text();
        // The other tabs had no cache: nothing to show, nothing written.
        EXPECT_EQ(t.list(2), nullptr);
        EXPECT_FALSE(t.cached(2));
    }
}

// A list that comes a little at a time, just fast enough for the low-speed limit, is given up on after the
// screen's time limit in the game's time (virtual here): the cache shows instead of "Loading...".
TEST(Leaderboard, AListThatNeverEndsIsGivenUpOnInTime) {
    HostileServer server;
    server.setAll({.drip = true});
    testing_support::TempDir docs;
    std::ofstream(docs.path() / "score1.sys") << listBody(3);
    Rig t(server.url(), docs.path());
    t.open();
    const double openedAt = t.h.rt().now();
    ASSERT_TRUE(testing_support::waitFor(
        t.h, [&] { return t.h.rt().http().pending() == 0; }, 30));
    EXPECT_LE(t.h.rt().now() - openedAt, service_client::kListTimeLimitMs + 100);
    t.h.advance(500);
    ASSERT_NE(t.list(1), nullptr);
    EXPECT_EQ(t.list(1)->rowCount(), 3);
    EXPECT_FALSE(t.board(1).savedAt.empty());
    EXPECT_EQ(t.cache(1), listBody(3));
    EXPECT_FALSE(t.board(2).loading->isVisible);
    EXPECT_EQ(t.notice().message->text(), "Network connection error. Please check your network connection!");
}

// A list path that sends the game elsewhere is not followed, and nothing from there is shown or cached.
TEST(Leaderboard, ARedirectAwayFromTheServiceIsNotFollowed) {
    HostileServer elsewhere;
    elsewhere.setAll({.body = listBody(4)});
    HostileServer server;
    for (int tab = 1; tab <= 3; ++tab)
        server.set(tab, {.redirect = elsewhere.url() +
                                     service_client::listPath(leaderboard::kTabs[size_t(tab - 1)].list)});
    Rig t(server.url());
    t.open();
    t.settle();
    for (int tab = 1; tab <= 3; ++tab) {
        EXPECT_EQ(t.list(tab), nullptr);
        EXPECT_FALSE(t.cached(tab));
    }
    EXPECT_EQ(t.notice().message->text(), "Network connection error. Please check your network connection!");
}

struct Paging : ::testing::Test {
    HostileServer server;
    std::unique_ptr<Rig> t;
    void SetUp() override {
        server.set(1, {.body = listBody(5)});
        server.set(2, {.body = listBody(30)});
        server.set(3, {.body = listBody(2)});
        t.reset();
        t = std::make_unique<Rig>(server.url());
        t->open();
        t->settle();
    }
    LeaderboardScene& s() { return *t->screen(); }
    void hold(const char* key, double ms) {
        t->h.key(key, "down");
        t->h.advance(ms);
        t->h.key(key, "up");
    }
};

TEST_F(Paging, ArrowsSlideWithoutWrappingAndLeavingATabResetsItsListAndTheThumb) {
    const float rest = s().thumbRestY();
    EXPECT_EQ(s().scrollThumb->y, rest);
    t->h.press("left");
    t->h.advance(500);
    EXPECT_EQ(s().currentTab(), 1);
    EXPECT_EQ(t->stripX(), 0);
    EXPECT_TRUE(s().tabTitles[0]->isVisible);

    hold("down", 200);
    EXPECT_LT(t->list(1)->getContentPosition(), 0);
    EXPECT_GT(s().scrollThumb->y, rest);
    t->h.press("right");
    t->h.advance(500);
    EXPECT_EQ(s().currentTab(), 2);
    EXPECT_EQ(t->stripX(), -580);
    EXPECT_EQ(t->list(1)->getContentPosition(), 0);
    EXPECT_EQ(s().scrollThumb->y, rest);
    EXPECT_FALSE(s().tabTitles[0]->isVisible);
    EXPECT_TRUE(s().tabTitles[1]->isVisible);

    for (int i = 0; i < 2; ++i) {
        t->h.press("right");
        t->h.advance(100);
    }
    EXPECT_EQ(s().currentTab(), 3);
    EXPECT_NE(t->stripX(), -1160);  // still sliding back into place
    t->h.advance(500);
    EXPECT_EQ(t->stripX(), -1160);
}

TEST_F(Paging, HeldKeysScrollInStepsAndStopShortOfEitherEnd) {
    // Five rows: 700 of content in a box of 390, so the bottom is at -310.
    t->h.key("down", "down");
    t->h.advance(50);
    const float afterFew = t->list(1)->getContentPosition();
    EXPECT_EQ(std::fmod(afterFew, 20.f), 0);
    EXPECT_LT(afterFew, 0);
    t->h.advance(2000);
    t->h.key("down", "up");
    EXPECT_EQ(t->list(1)->getContentPosition(), -300);
    const float thumb = s().scrollThumb->y;
    EXPECT_GT(thumb, 150);  // near the end of its travel
    hold("up", 2000);
    EXPECT_EQ(t->list(1)->getContentPosition(), 0);
    // The third tab's two rows fit: keys leave the list where it is.
    t->h.press("right");
    t->h.press("right");
    t->h.advance(500);
    hold("down", 500);
    EXPECT_EQ(t->list(3)->getContentPosition(), 0);
}

TEST_F(Paging, ATapOfAKeyMovesOneRowAndTheWheelScrolls) {
    t->h.press("down");
    EXPECT_EQ(t->list(1)->getContentPosition(), -LeaderboardScene::kRowHeight);
    t->h.press("up");
    EXPECT_EQ(t->list(1)->getContentPosition(), 0);
    // Towards the player is down the list; a wheel stops at the list's ends.
    t->h.rt().input().queueWheel(-1);
    t->h.frames(1);
    EXPECT_EQ(t->list(1)->getContentPosition(), -LeaderboardScene::kWheelStep);
    t->h.rt().input().queueWheel(-10);
    t->h.frames(1);
    EXPECT_EQ(t->list(1)->getContentPosition(), -310);  // the bottom of five rows in a box of 390
    t->h.rt().input().queueWheel(2);
    t->h.frames(1);
    EXPECT_EQ(t->list(1)->getContentPosition(), -310 + 2 * LeaderboardScene::kWheelStep);
    // Under a dialog the wheel is the dialog's.
    t->screen()->messageDialog->show();
    t->h.advance(500);
    t->h.rt().input().queueWheel(5);
    t->h.frames(1);
    EXPECT_EQ(t->list(1)->getContentPosition(), -310 + 2 * LeaderboardScene::kWheelStep);
}

TEST_F(Paging, ASwipeOfMoreThanThirtyUnitsTurnsTheBoardAlsoWhenItStartsOnAList) {
    const struct {
        const char* name;
        bool onList;  // else below the frame, on the screen's own surface
        float dx;
        int tab;
    } cases[] = {
        {"30 on the screen", false, -30, 1},
        {"31 on the screen", false, -31, 2},
        {"30 on a list", true, -30, 1},
        {"31 on a list", true, -31, 2},
        {"31 to the right on the first tab", false, 31, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const platform::Point p = c.onList ? t->onBoard(0, 0) : platform::Point{640, 700};
        t->h.drag(p.x, p.y, p.x + c.dx, p.y + 5, 4);
        t->h.advance(500);
        EXPECT_EQ(s().currentTab(), c.tab);
        EXPECT_EQ(t->stripX(), -580.f * float(c.tab - 1));
        EXPECT_EQ(t->list(1)->getContentPosition(), 0);
    }
}

// The row under the name the player last sent a score with is marked and brought into view, and a tab
// left and come back to shows it again.
TEST(Leaderboard, ThePlayersOwnRowIsMarkedAndInView) {
    HostileServer server;
    server.setAll({.body = listBody(30)});
    auto t = std::make_unique<Rig>(server.url());
    t->h.app().gameData["Username"] = "P25";
    t->open();
    t->settle();
    auto inView = [&](int tab, int index) {
        const float top = float(index) * LeaderboardScene::kRowHeight + t->list(tab)->getContentPosition();
        return top >= 0 && top + LeaderboardScene::kRowHeight <= LeaderboardScene::kBoardHeight;
    };
    auto gold = [&](int tab, int index) { return t->rowText(tab, index, 1)->color().has_value(); };
    EXPECT_EQ(t->board(1).playerRow, 24);
    ASSERT_TRUE(inView(1, 24));
    EXPECT_TRUE(gold(1, 24));
    for (int other : t->list(1)->renderedRows())
        if (other != 24) {
            EXPECT_FALSE(gold(1, other)) << other;
        }
    t->h.press("right");
    t->h.advance(500);
    t->h.press("left");
    t->h.advance(500);
    EXPECT_TRUE(inView(1, 24));
    EXPECT_TRUE(inView(2, 24));
    t.reset();
    // With a name that is not on the list, the list starts at its top.
    Rig u(server.url());
    u.h.app().gameData["Username"] = "Nobody";
    u.open();
    u.settle();
    EXPECT_EQ(u.board(1).playerRow, -1);
    EXPECT_EQ(u.list(1)->getContentPosition(), 0);
}

// Whatever the service sends, every text stays inside its row's frame and clear of its neighbours.
TEST(Leaderboard, HugeFieldsStayInsideTheirRow) {
    const std::string digits(5000, '9');
    const std::string body = "0*" + std::string(20, 'W') + "#" + std::string(60, '8') + "#" + digits +
                             "#2026-12-25 and a very long time after#" + std::string(50, 'M') + "#x#y~A#2#" +
                             digits + "#" + digits + "#" + digits + "#x#y~B#3#7#d#l#x#y";
    ASSERT_TRUE(service_client::isScoreList(body));
    HostileServer server;
    server.setAll({.body = body});
    Rig t(server.url());
    t.open();
    t.settle();
    ASSERT_NE(t.list(1), nullptr);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto row = t.list(1)->renderedRow(index);
        ASSERT_NE(row, nullptr);
        platform::Bounds frame, star;
        for (auto& c : row->children())
            if (auto img = std::dynamic_pointer_cast<platform::Image>(c))
                (img->path.ends_with("star.png") ? star : frame) = img->screenBounds();
        auto text = [&](size_t which) { return t.rowText(1, index, which)->screenBounds(); };
        const platform::Bounds rank = text(0), name = text(1), score = text(2), date = text(3),
                               location = text(4);
        for (const platform::Bounds& b : {rank, name, score, date, location}) {
            EXPECT_GE(b.xMin, frame.xMin);
            EXPECT_LE(b.xMax, frame.xMax);
        }
        EXPECT_GE(rank.xMin, star.xMin);
        EXPECT_LE(rank.xMax, star.xMax);
        EXPECT_LT(name.xMax, score.xMin);
        EXPECT_LT(date.xMax, location.xMin);
    }
    EXPECT_EQ(t.row(1, 2), (std::vector<std::string>{"3", "B", "7", "d", "l"}));  // short fields stay whole
}

TEST(Leaderboard, LeavingWhileLoadingCancelsTheRequestsAndCachesNothing) {
    HostileServer server;
    server.setAll({.body = listBody(3), .delayMs = 400});
    Rig t(server.url());
    t.open();
    EXPECT_EQ(t.h.rt().http().pending(), 3u);
    t.h.press("buttonX");  // the mapped back key: Close
    t.h.frames(3);
    EXPECT_EQ(t.h.rt().scenes().currentName(), screens::MenuScene::kName);
    EXPECT_EQ(t.h.rt().http().pending(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    t.h.frames(5);
    for (int tab = 1; tab <= 3; ++tab) EXPECT_FALSE(t.cached(tab));
}

}  // namespace
