// Watching a listed game from the leaderboard, in the game from its start-up with real keys, touches and
// scenes: a lost level sent with its play to the real service and watched back from the list; against a
// small server of the same answers, the keys' walk over the rows with plays, a run of several plays
// watched one after another, the way back to the same list and place, and the notices when a row's plays
// cannot be had.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/application.h"
#include "app/startup.h"
#include "common/key_controller.h"
#include "game/play_controller.h"
#include "game/replay_file.h"
#include "platform/runtime.h"
#include "screens/leaderboard.h"
#include "screens/menu.h"
#include "screens/play_screen.h"
#include "support.h"
#include "support/ads_service.h"
#include "support/harness.h"
#include "support/idle_play.h"
#include "support/local_server.h"
#include "ui/dialogs.h"
#include "ui/replay_viewer.h"

namespace {

using screens::LeaderboardScene;
using testing_support::idlePlay;
constexpr const char* kSelect = "center";
constexpr const char* kPlatformBack = "back";

// The lists and the rows' plays as the service answers them, for rows the test lists (a run of plays that is
// no game the real service would prove), and each list GET counted.
class ListingService {
  public:
    struct Row {
        std::string name;
        int64_t score = 0;
        std::string plays;  // the bundle; "" for a row without
    };
    ListingService() {
        http_.routes().Post(
            "/api/getphone/sendscore.php", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                rows_.push_back(
                    {req.get_param_value("username"), std::stoll(req.get_param_value("score")), req.body});
                res.set_content("OK", "text/plain");
            });
        http_.routes().Get(R"(/api/getphone/getscore\d?\.php)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::lock_guard lock(mutex_);
                        ++listRequests_;
                        std::string rows, marks;
                        for (size_t i = 0; i < rows_.size(); ++i) {
                            const Row& r = rows_[i];
                            rows += (i ? "~" : "") + r.name + "#" + std::to_string(i + 1) + "#" +
                                    std::to_string(r.score) + "#2026-12-31#Online#PC#Linux";
                            marks += (i ? "~" : "") + (r.plays.empty() ? std::string("U") : "V" + idOf(i));
                        }
                        const bool withPlays = req.get_param_value("replays") == "1";
                        res.set_content("0*" + rows + (withPlays ? "*" + marks : ""), "text/plain");
                    });
        http_.routes().Get("/api/getphone/replays.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            for (size_t i = 0; i < rows_.size(); ++i)
                if (idOf(i) == req.get_param_value("id") && !rows_[i].plays.empty())
                    return res.set_content(rows_[i].plays, "application/octet-stream");
            res.status = 404;
            res.set_content("No such replay", "text/plain");
        });
        http_.start();
    }
    std::string url() const { return http_.url(); }
    void add(Row row) {
        std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
    }
    int listRequests() {
        std::lock_guard lock(mutex_);
        return listRequests_;
    }

  private:
    static std::string idOf(size_t row) {
        char id[33];
        std::snprintf(id, sizeof id, "%032zx", row + 1);
        return id;
    }
    std::mutex mutex_;
    std::vector<Row> rows_;
    int listRequests_ = 0;
    testing_support::LocalServer http_;  // last, so that it stops before what its handlers use goes
};

std::string bundleOf(const std::vector<replay::Recording>& plays) {
    std::vector<std::string> files;
    for (const replay::Recording& p : plays) files.push_back(replay_file::encode(p));
    return replay_file::encodeBundle(files);
}

struct Game {
    testing_support::Harness h;

    explicit Game(const std::string& url) {
        h.saveRemoteKeys();
        startup::startApplication(h.rt());
        EXPECT_TRUE(waitFor([&] {
            return h.rt().scenes().currentName() == screens::MenuScene::kName &&
                   key_controller::isScreenShown();
        }));
        game::application().service = testing_support::serviceClient(h, url);
    }
    bool waitFor(const std::function<bool()>& done, double ms = 60000) {
        for (double end = h.rt().now() + ms; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    }
    // Frames until `done`, with a short real pause each, for what waits on the network.
    bool waitForAnswer(const std::function<bool()>& done) { return testing_support::waitFor(h, done); }
    screens::PlayScene* play() { return dynamic_cast<screens::PlayScene*>(h.rt().scenes().current()); }
    LeaderboardScene* board() { return dynamic_cast<LeaderboardScene*>(h.rt().scenes().current()); }
    void tap(const platform::DisplayObject& o) {
        const platform::Point p = focus::KeyFocus::centre(o);
        h.tap(p.x, p.y);
    }
    // The leaderboard with its lists in and faded in.
    LeaderboardScene& openBoard() {
        h.rt().scenes().open(LeaderboardScene::kName);
        EXPECT_TRUE(waitForAnswer([&] {
            return board() && key_controller::isScreenShown() && board()->board[0].listView &&
                   h.rt().http().pending() == 0;
        }));
        h.advance(500);
        return *board();
    }
    bool cursorOn(const platform::DisplayObject& o) {
        const platform::Point p = focus::KeyFocus::centre(o);
        const cursor::Cursor& c = game::application().cursor;
        return c.isShown() && c.cursor->x == p.x && c.cursor->y == p.y;
    }
    // At 4x until the viewer's end panel has popped in.
    replay_viewer::EndPanel* watchToTheEnd() {
        if (!waitForAnswer([&] { return play() && play()->viewer; })) return nullptr;
        h.press("right");
        h.press("right");
        if (!waitFor([&] { return play()->viewer && play()->viewer->endPanel->isShown(); }, 600000))
            return nullptr;
        return play()->viewer->endPanel.get();
    }
    void backToTheBoard(replay_viewer::EndPanel& panel) {
        tap(*panel.btnOk);
        EXPECT_TRUE(waitFor([&] { return board() && key_controller::isScreenShown(); }));
        h.advance(500);
    }
};

// The whole way, against the real service that lists only proven scores: a level lost, its score sent
// with its play, the row in the list with a watch button, the play watched from there to the score it was
// sent with, and OK back to the same list at the same place. The service is gone by then: the lists come
// back as they were, never asked for again (that would show the saved lists and their date).
TEST(WatchListed, ALostLevelSentWithItsPlayIsWatchedFromTheList) {
    testing_service::TempDir dir;
    auto service = std::make_unique<testing_service::Service>(
        std::vector<std::string>{"--database", "sqlite:" + dir.path() + "/scores.db", "--submits-per-minute",
                                 "0", "--verification", "required"});
    ASSERT_TRUE(service->running());
    Game t("http://127.0.0.1:" + std::to_string(service->port()));
    platform::SceneOptions level;
    level.params = game::PlayRequest{1, 2};
    t.h.rt().scenes().open(screens::PlayScene::kName, level);
    ASSERT_TRUE(
        t.waitFor([&] { return t.play() && t.play()->groupGame && t.play()->groupGame->isFalling(); }));
    for (const char* key : {"left", "left", "up", "right"}) {
        t.h.press(key);
        t.h.advance(700);
    }
    dialogs::LevelResultDialog& result = *t.play()->groupGame->resultDialog;
    ASSERT_TRUE(t.waitFor([&] { return result.isShown() && result.btnUpload->alpha == 1; }));
    const replay::Recording played = t.play()->groupGame->recording();
    const int64_t sent = game::application().scores.total();
    ASSERT_EQ(sent, played.outcome->score);
    t.tap(*result.btnUpload);
    dialogs::UploadDialog& upload = *result.uploadDialog;
    ASSERT_TRUE(t.waitFor([&] { return upload.isShown(); }));
    upload.nameBox->setText("Ann");
    t.tap(*upload.btnOk);
    ASSERT_TRUE(t.waitForAnswer([&] { return upload.messageDialog->isShown(); }));
    EXPECT_EQ(upload.messageDialog->message->text(),
              "Your score of " + std::to_string(sent) + " has been sent!");

    LeaderboardScene& board = t.openBoard();
    ASSERT_EQ(board.board[0].rows.size(), 1u);
    EXPECT_EQ(board.board[0].rows[0][2], std::to_string(sent));
    ASSERT_NE(board.watchButton(1, 0), nullptr);
    t.tap(*board.watchButton(1, 0));
    ASSERT_TRUE(t.waitForAnswer([&] { return t.play() && t.play()->viewer; }));
    service.reset();
    replay_viewer::EndPanel* panel = t.watchToTheEnd();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isMatch());
    EXPECT_EQ(panel->scoreText[0]->text(), panel->scoreText[1]->text());
    ASSERT_EQ(t.play()->runReplayed.size(), 1u);
    EXPECT_EQ(t.play()->runReplayed[0], *played.outcome) << "the watched play reached the score sent";
    t.backToTheBoard(*panel);
    LeaderboardScene* back = t.board();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentTab(), 1);
    EXPECT_EQ(back->board[0].rows.size(), 1u);
    EXPECT_EQ(back->board[0].watchFocus, 0);
    EXPECT_EQ(back->savedNote->text(), "");
    EXPECT_FALSE(back->messageDialog->isOpen());
    EXPECT_EQ(t.h.rt().http().pending(), 0u);
}

// Rows with and without plays on a long list: the keys walk the watch buttons only, a run of two plays is
// watched one after another to the run's total beside the listed score, and back (at the end or half-way)
// returns to the same tab, scroll and row.
TEST(WatchListed, TheKeysWalkTheRowsWithPlaysAndARunPlaysToItsTotal) {
    const std::vector<replay::Recording> run = {idlePlay(1, 11), idlePlay(2, 12)};
    const int64_t total = run[0].outcome->score + run[1].outcome->score;
    ListingService service;
    service.add({"Ann", 900, bundleOf({idlePlay(1, 5)})});
    service.add({"Bob", 800, ""});
    for (int i = 0; i < 4; ++i) service.add({"Pat" + std::to_string(i), 700 - i, ""});
    service.add({"Cy", total, bundleOf(run)});
    Game t(service.url());
    LeaderboardScene& board = t.openBoard();
    ASSERT_TRUE(t.h.rt().scenes().current() == &board);
    for (int row = 0; row < 7; ++row) {
        board.board[0].listView->scrollToY(-float(row) * LeaderboardScene::kRowHeight);
        EXPECT_EQ(board.watchButton(1, row) != nullptr, row == 0 || row == 6) << row;
    }
    board.board[0].listView->scrollToY(0);
    t.h.frames(2);
    // Down: Ann's row, then past the rows without plays to Cy's; up back to Ann's, then to Close.
    const struct {
        const char* key;
        int focus;
    } walk[] = {{"down", 0}, {"down", 6}, {"up", 0}, {"up", -1}, {"down", 0}, {"down", 6}};
    for (const auto& w : walk) {
        t.h.press(w.key);
        t.h.advance(300);
        EXPECT_EQ(board.board[0].watchFocus, w.focus) << w.key;
        const auto button = w.focus >= 0 ? board.watchButton(1, w.focus) : board.btnClose;
        ASSERT_NE(button, nullptr) << w.key;
        EXPECT_TRUE(t.cursorOn(*button)) << w.key << " to " << w.focus;
    }
    // Held, up walks on to Close and stops there; held down walks back to Cy's row.
    for (const auto& [key, focus] : {std::pair{"up", -1}, std::pair{"down", 6}}) {
        t.h.key(key, "down");
        t.h.advance(1000);
        t.h.key(key, "up");
        t.h.advance(300);
        EXPECT_EQ(board.board[0].watchFocus, focus) << key << " held";
    }
    const float scrolled = board.board[0].listView->getContentPosition();
    EXPECT_LT(scrolled, 0) << "Cy's row came into view";
    const int asked = service.listRequests();

    for (const bool toTheEnd : {true, false}) {
        SCOPED_TRACE(toTheEnd ? "to the end" : "back half-way");
        t.h.press(kSelect);
        ASSERT_TRUE(t.waitForAnswer([&] { return t.play() && t.play()->viewer; }));
        screens::PlayScene& scene = *t.play();
        EXPECT_EQ(*scene.groupGame->watched(), run[0]);
        if (toTheEnd) {
            replay_viewer::EndPanel* panel = t.watchToTheEnd();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(scene.runReplayed, (std::vector{*run[0].outcome, *run[1].outcome}));
            EXPECT_EQ(*scene.groupGame->watched(), run[1]) << "the second play came after the first";
            EXPECT_EQ(panel->scoreText[0]->text(),
                      std::to_string(total).insert(0, 5 - std::to_string(total).size(), '0'));
            EXPECT_EQ(panel->scoreText[0]->text(), panel->scoreText[1]->text());
            EXPECT_TRUE(panel->isMatch());
            t.backToTheBoard(*panel);
        } else {
            t.h.advance(3000);
            t.h.press(kPlatformBack);
            ASSERT_TRUE(t.waitFor([&] { return t.board() && key_controller::isScreenShown(); }));
            t.h.advance(500);
        }
        LeaderboardScene& back = *t.board();
        EXPECT_EQ(t.h.rt().speed(), 1);
        EXPECT_EQ(back.currentTab(), 1);
        EXPECT_EQ(back.board[0].listView->getContentPosition(), scrolled);
        EXPECT_EQ(back.board[0].watchFocus, 6);
        ASSERT_NE(back.watchButton(1, 6), nullptr);
        EXPECT_TRUE(t.cursorOn(*back.watchButton(1, 6))) << "the keys are where they were";
        EXPECT_EQ(service.listRequests(), asked);
    }
}

// A row whose plays cannot be had: the notice says why, and the list stays as it was.
TEST(WatchListed, PlaysThatCannotBeHadShowANotice) {
    replay::Recording unknownLevel = idlePlay(1, 3);
    unknownLevel.world = 200;
    const std::string network = "Network connection error. Please check your network connection!";
    const std::string unavailable =
        "The replays of this score cannot be watched. Please try again in a few minutes!";
    const struct {
        const char* name;
        std::string plays;
        bool serviceGone;
        std::string notice;
    } cases[] = {
        {"the service went", bundleOf({idlePlay(1, 3)}), true, network},
        {"a level this game does not have", bundleOf({unknownLevel}), false, unavailable},
        {"not a bundle", "GFPB but nothing more", false, unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_unique<ListingService>();
        service->add({"Ann", 900, c.plays});
        Game t(service->url());
        LeaderboardScene& board = t.openBoard();
        ASSERT_NE(board.watchButton(1, 0), nullptr);
        if (c.serviceGone) service.reset();
        t.tap(*board.watchButton(1, 0));
        EXPECT_TRUE(board.isFetchingPlays());
        EXPECT_TRUE(board.watchLoading->isVisible);
        ASSERT_TRUE(t.waitForAnswer([&] { return !board.isFetchingPlays(); }));
        t.h.advance(500);
        EXPECT_EQ(t.h.rt().scenes().current(), &board);
        EXPECT_TRUE(board.messageDialog->isShown());
        EXPECT_EQ(board.messageDialog->message->text(), c.notice);
        EXPECT_FALSE(board.watchLoading->isVisible);
        EXPECT_EQ(board.board[0].rows.size(), 1u);
    }
}

}  // namespace
