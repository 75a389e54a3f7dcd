// The score upload dialog in the real game after a lost level, against the real service and against a
// small hostile server: the name rules, what is stored and sent, every kind of failed answer, the pending
// state, leaving while a request is on its way and the keys.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "common/text_helpers.h"
#include "game/play_controller.h"
#include "game/replay_file.h"
#include "platform/runtime.h"
#include "screens/menu.h"
#include "screens/play_screen.h"
#include "support.h"
#include "support/ads_service.h"
#include "support/answering_server.h"
#include "support/harness.h"
#include "support/idle_play.h"
#include "ui/dialogs.h"

namespace {

constexpr const char* kSelect = "center";
constexpr const char* kMappedBack = "buttonX";
constexpr const char* kPlatformBack = "back";
constexpr int64_t kTotal = 4321;

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    return addr;
}

// A listening socket on a free port of 127.0.0.1; sets the port.
int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 8);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// One answer for every request, written straight on the socket, so a test sees the raw request line and
// can hold a connection open or close it without a word.
class HostileServer {
  public:
    enum class Mode { Status500, Redirect, EmptyReply, Ok200NoBody, Silent };

    explicit HostileServer(Mode mode) : mode_(mode), fd_(listenOnLoopback(port_)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~HostileServer() {
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request targets (path and query, as sent) of every request taken so far.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            {
                const size_t from = request.find(' ') + 1, to = request.find(' ', from);
                std::lock_guard lock(mutex_);
                targets_.push_back(request.substr(from, to - from));
            }
            answer(c);
        }
    }
    void answer(int c) {
        const char* reply = "";
        switch (mode_) {
            case Mode::Status500:
                reply =
                    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\nConnection: "
                    "close\r\n\r\noops";
                break;
            case Mode::Redirect:
                reply =
                    "HTTP/1.1 302 Found\r\nLocation: /api/getphone/sendscore.php?again=1\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
                break;
            case Mode::Ok200NoBody:
                reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                break;
            case Mode::EmptyReply:
                break;
            case Mode::Silent:
                held_.push_back(c);  // open, unanswered, until the server goes
                return;
        }
        (void)!::write(c, reply, std::char_traits<char>::length(reply));
        ::close(c);
    }
    Mode mode_;
    int port_ = 0, fd_ = -1;  // in this order: the listening socket sets the port
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<int> held_;
};

// Passes every connection on to the real service at `port`, and keeps the request targets. The answers
// to the first `lost` requests are read from the service and dropped: the game waits for them in vain, as
// over a network that loses them after the service has done its work.
class LossyRelay {
  public:
    LossyRelay(int port, int lost) : upstream_(port), lost_(lost), fd_(listenOnLoopback(port_)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~LossyRelay() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : pipes_) t.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c >= 0) pipes_.emplace_back([this, c, lose = lost_-- > 0] { pipe(c, lose); });
        }
    }
    // Both ways until either side closes; the request line of every request read is kept.
    void pipe(int client, bool lose) {
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in addr = loopback(upstream_);
        if (::connect(up, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            std::string seen;
            char buf[4096];
            for (bool open = true; open && !stop_;) {
                pollfd p[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
                if (::poll(p, 2, 20) <= 0) continue;
                for (int side = 0; side < 2 && open; ++side) {
                    if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = ::read(p[side].fd, buf, sizeof buf);
                    if (n <= 0) {
                        open = false;
                    } else if (side == 0) {
                        seen.append(buf, size_t(n));
                        keepTargets(seen);
                        (void)!::send(up, buf, size_t(n), MSG_NOSIGNAL);
                    } else if (!lose) {
                        (void)!::send(client, buf, size_t(n), MSG_NOSIGNAL);
                    }
                }
            }
        }
        ::close(up);
        ::close(client);
    }
    void keepTargets(std::string& seen) {
        for (size_t end; (end = seen.find("\r\n\r\n")) != std::string::npos; seen.erase(0, end + 4)) {
            const size_t from = seen.find(' ') + 1, to = seen.find(' ', from);
            std::lock_guard lock(mutex_);
            targets_.push_back(seen.substr(from, to - from));
        }
    }
    int upstream_, lost_;
    int port_ = 0, fd_ = -1;  // in this order: the listening socket sets the port
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> pipes_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
};

// The query's values in order, as sent (still encoded).
std::vector<std::pair<std::string, std::string>> query(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    const size_t q = target.find('?');
    if (q == std::string::npos) return out;
    size_t at = q + 1;
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const size_t eq = pair.find('=');
        out.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        at = end + 1;
    }
    return out;
}

std::string value(const std::string& target, const std::string& key) {
    for (auto& [k, v] : query(target))
        if (k == key) return v;
    return "<none>";
}

// The real game from its start-up with a saved key mapping, in a level whose result dialog has the upload
// button, talking to the service at `url`.
struct Rig {
    testing_support::Harness h;

    explicit Rig(const std::string& url, const std::string& storedName = "") {
        h.saveRemoteKeys();
        if (!storedName.empty())
            std::ofstream(h.docs() / "data_game.sys") << nlohmann::json{{"Username", storedName}};
        startup::startApplication(h.rt());
        EXPECT_TRUE(waitFor([] { return game::applicationOrNull() && key_controller::isScreenShown(); }));
        game::application().service = testing_support::serviceClient(h, url);
        platform::SceneOptions level;
        level.params = game::PlayRequest{1, 1};
        h.rt().scenes().open(screens::PlayScene::kName, level);
        EXPECT_TRUE(waitFor([&] { return play() && play()->isFalling(); }));
    }
    bool waitFor(const std::function<bool()>& done, double ms = 5000) {
        for (double end = h.rt().now() + ms; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    }
    game::PlayController* play() {
        auto* s = dynamic_cast<screens::PlayScene*>(h.rt().scenes().current());
        return s ? s->groupGame.get() : nullptr;
    }
    game::Application& app() { return game::application(); }
    cursor::Cursor& cursor() { return game::application().cursor; }
    onscreen_keyboard::Keyboard& keyboard() { return *game::application().keyboard; }

    // The game-over result, then its upload button: the dialog as the player reaches it.
    dialogs::UploadDialog& open() {
        app().scores.startNewGame();
        app().scores.add(kTotal);
        dialogs::LevelResultDialog& result = *play()->resultDialog;
        result.show(game::LevelResult::Lost, 0, 0);
        EXPECT_TRUE(waitFor([&] { return result.isShown() && result.btnUpload->alpha == 1; }));
        tap(*result.btnUpload);
        dialogs::UploadDialog& d = *result.uploadDialog;
        EXPECT_TRUE(waitFor([&] { return d.isShown(); }));
        return d;
    }
    void tap(const platform::DisplayObject& o) {
        const platform::Point p = focus::KeyFocus::centre(o);
        h.tap(p.x, p.y);
    }
    // OK with this name in the box, then the answer (in real time) and the notice's pop-in. The notice's
    // text, or "" when none shows.
    std::string send(dialogs::UploadDialog& d, const std::string& name) {
        d.nameBox->setText(name);
        tap(*d.btnOk);
        EXPECT_TRUE(testing_support::waitFor(h, [&] { return !d.isPending(); }));
        h.advance(400);
        return d.messageDialog->isShown() ? d.messageDialog->message->text() : "";
    }
    // The notice's OK: the dialog comes back.
    void dismiss(dialogs::UploadDialog& d) {
        EXPECT_EQ(d.messageDialog->title->text(), "NOTICE");
        tap(*d.messageDialog->btnOk);
        EXPECT_TRUE(waitFor([&] { return d.isShown(); }));
    }
    std::string savedName() {
        std::ifstream in(h.docs() / "data_game.sys");
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        return j.is_object() && j.contains("Username") ? j["Username"].get<std::string>() : "<none>";
    }
    std::string storedName() { return app().gameData.value("Username", "<none>"); }
};

const std::string kEmpty = "Please enter your name!";
const std::string kTooLong = "The name entered is too long (>20 characters)";
const std::string kSpecial = "The name does not contain special characters (Aa-Zz, 0-9)";
const std::string kNetwork = "Network connection error. Please check your network connection!";
const std::string kServer =
    "The system is having problems or maintenance. Please try again in a few minutes!";
const std::string kSent = "Your score of " + std::to_string(kTotal) + " has been sent!";

bool isSubmitId(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One dialog through every case in turn: each refusal or failed answer brings it back with the typed name.
TEST(Upload, NameRulesDecideWhatIsStoredAndSent) {
    HostileServer server(HostileServer::Mode::Status500);
    Rig t(server.url(), "Old");
    dialogs::UploadDialog& d = t.open();
    EXPECT_EQ(d.nameBox->getText(), "Old");
    const struct {
        std::string typed;
        std::string notice;  // kServer: it was sent
        std::string stored;  // what the name is afterwards, in memory and in the file
        std::string sent;    // the username value on the wire
    } cases[] = {
        {"   ", kEmpty, "Old", ""},
        {"Ann-Marie", kSpecial, "Old", ""},
        {"Ann.Marie", kSpecial, "Old", ""},
        {std::string(21, 'a'), kTooLong, "Old", ""},
        {"€€€€€€€", kTooLong, "Old", ""},
        {std::string(20, 'a'), kServer, std::string(20, 'a'), std::string(20, 'a')},
        {"Ann Marie", kServer, "Ann Marie", "Ann+Marie"},
        {"  A  B ", kServer, "A  B", "A+B"},
        {"Zoë €", kServer, "Zoë €", "Zo%C3%AB+%E2%82%AC"},
        {"Łukasz Ñoño", kServer, "Łukasz Ñoño", "%C5%81ukasz+%C3%91o%C3%B1o"},
        // Neither the box nor the lists could show these.
        {"Жанна", kSpecial, "Łukasz Ñoño", ""},
        {"Ann😀", kSpecial, "Łukasz Ñoño", ""},
        {"123", kServer, "123", "123"},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(t.send(d, c.typed), c.notice);
        const auto targets = server.targets();
        if (c.notice == kServer) {
            ASSERT_EQ(targets.size(), ++sent);
            EXPECT_EQ(value(targets.back(), "username"), c.sent);
        } else {
            EXPECT_EQ(targets.size(), sent) << "a refused name is never sent";
        }
        EXPECT_EQ(t.storedName(), c.stored);
        EXPECT_EQ(t.savedName(), c.stored);
        t.dismiss(d);
        EXPECT_EQ(d.nameBox->getText(), c.typed) << "the box keeps what was typed";
    }
    // The keys in order, the values the service is given.
    const std::string target = server.targets().back();
    EXPECT_TRUE(target.starts_with("/api/getphone/sendscore.php?")) << target;
    std::vector<std::string> keys;
    for (auto& [k, v] : query(target)) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"appid", "username", "score", "platform", "devicename", "phone",
                                              "telco", "resolution", "type", "submit_id"}));
    const game::Application& a = game::application();
    EXPECT_EQ(value(target, "appid"), "10002");
    EXPECT_EQ(value(target, "score"), std::to_string(kTotal));
    EXPECT_EQ(value(target, "platform"), text_helpers::encodeUrl(a.platformName).value());
    EXPECT_EQ(value(target, "devicename"), text_helpers::encodeUrl(a.deviceName).value());
    EXPECT_EQ(value(target, "phone"), "0");
    EXPECT_EQ(value(target, "telco"), "Wifi");
    EXPECT_EQ(value(target, "resolution"), a.resolution);
    EXPECT_EQ(value(target, "type"), "1");
}

// Each failed answer: its notice, the name already stored, the total kept, and OK sends the same total again.
// A redirect is the server's answer, not followed; a 200 is taken whatever its body.
TEST(Upload, FailedAnswersKeepTheTotalAndARetrySendsItAgain) {
    const struct {
        const char* name;
        std::optional<HostileServer::Mode> mode;  // none: a closed port
        std::string notice;
    } cases[] = {
        {"500", HostileServer::Mode::Status500, kServer},
        {"302", HostileServer::Mode::Redirect, kServer},
        {"connection closed with no answer", HostileServer::Mode::EmptyReply, kNetwork},
        {"no connection", std::nullopt, kNetwork},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HostileServer> server;
        if (c.mode) server.emplace(*c.mode);
        Rig t(server ? server->url() : "http://127.0.0.1:9");
        dialogs::UploadDialog& d = t.open();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            EXPECT_EQ(t.send(d, "Ann"), c.notice);
            EXPECT_EQ(t.storedName(), "Ann");
            EXPECT_EQ(t.savedName(), "Ann");
            EXPECT_EQ(t.app().scores.total(), kTotal);
            EXPECT_EQ(t.app().scores.lastSent(), kTotal);
            t.dismiss(d);
            EXPECT_EQ(d.nameBox->getText(), "Ann");
        }
        // Another total is another score.
        t.app().scores.add(1);
        EXPECT_EQ(t.send(d, "Ann"), c.notice);
        if (server) {
            const auto targets = server->targets();
            ASSERT_EQ(targets.size(), 3u) << "one request per OK, no redirect followed";
            EXPECT_EQ(value(targets[0], "score"), std::to_string(kTotal));
            EXPECT_EQ(value(targets[1], "score"), std::to_string(kTotal));
            const std::string id = value(targets[0], "submit_id");
            EXPECT_TRUE(isSubmitId(id)) << id;
            EXPECT_EQ(value(targets[1], "submit_id"), id) << "a retry of the same score keeps its id";
            EXPECT_TRUE(isSubmitId(value(targets[2], "submit_id")));
            EXPECT_NE(value(targets[2], "submit_id"), id);
        }
    }
    // A 200 is taken whatever its body.
    HostileServer empty(HostileServer::Mode::Ok200NoBody);
    Rig t(empty.url());
    dialogs::UploadDialog& d = t.open();
    EXPECT_EQ(t.send(d, "Ann"), kSent);
    EXPECT_EQ(t.app().scores.total(), 0);
}

// Typed on the game's keyboard, sent to the real service: the menu with no notice, the total spent, and
// the name in the all-time list with that total.
TEST(Upload, AcceptedScoreLeadsToTheMenuAndIntoTheList) {
    testing_service::TempDir dir;
    testing_service::Service service(
        {"--database", "sqlite:" + dir.path() + "/scores.db", "--submits-per-minute", "0", "--verification", "optional"});
    ASSERT_TRUE(service.running());
    Rig t("http://127.0.0.1:" + std::to_string(service.port()));
    dialogs::UploadDialog& d = t.open();
    EXPECT_EQ(d.nameBox->getText(), "");
    t.tap(*d.nameBox);
    ASSERT_TRUE(t.waitFor([&] { return t.keyboard().isOpen(); }));
    // The box takes the name up to its 20 bytes and no further.
    t.h.rt().input().queueText("Zoë Winner and a long tail");
    t.h.frames(2);
    t.h.tap(640, 30);  // the dimmed area above the body closes the keyboard
    ASSERT_TRUE(t.waitFor([&] { return !t.keyboard().isOpen() && d.view->y == 0; }));
    EXPECT_EQ(d.nameBox->getText(), "Zoë Winner and a lo");
    t.tap(*d.btnOk);
    ASSERT_TRUE(testing_support::waitFor(t.h, [&] { return d.messageDialog->isShown(); }));
    EXPECT_EQ(d.messageDialog->message->text(), kSent) << "the player is told the score was taken";
    EXPECT_EQ(t.app().scores.total(), 0);
    EXPECT_EQ(t.h.rt().scenes().currentName(), screens::PlayScene::kName);
    t.tap(*d.messageDialog->btnOk);
    ASSERT_TRUE(testing_support::waitFor(
        t.h, [&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));
    t.h.advance(500);
    EXPECT_FALSE(key_controller::isDialogShown());
    EXPECT_EQ(t.app().scores.lastSent(), kTotal);
    EXPECT_EQ(t.savedName(), "Zoë Winner and a lo");
    const auto rows = testing_service::list(service.port(), testing_service::List::AllTime);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Zoë Winner and a lo");
    EXPECT_EQ(rows[0][2], std::to_string(kTotal));
}

// The service stores the score but its answer is lost and the game gives up after 10 s; the player's
// retry carries the same submit id, so the service can tell it from a second score. The next game's score
// gets a new id, even at the same total.
TEST(Upload, ARetryAfterALostAnswerKeepsItsSubmitId) {
    testing_service::TempDir dir;
    testing_service::Service service(
        {"--database", "sqlite:" + dir.path() + "/scores.db", "--submits-per-minute", "0", "--verification", "optional"});
    ASSERT_TRUE(service.running());
    LossyRelay relay(service.port(), 1);
    Rig t(relay.url());
    dialogs::UploadDialog& d = t.open();
    EXPECT_EQ(t.send(d, "Ann"), kNetwork);
    t.dismiss(d);
    EXPECT_EQ(t.send(d, "Ann"), kSent);
    t.tap(*d.messageDialog->btnOk);
    ASSERT_TRUE(testing_support::waitFor(
        t.h, [&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));

    platform::SceneOptions level;
    level.params = game::PlayRequest{1, 1};
    t.h.rt().scenes().open(screens::PlayScene::kName, level);
    ASSERT_TRUE(t.waitFor([&] { return t.play() && t.play()->isFalling(); }));
    EXPECT_EQ(t.send(t.open(), "Ann"), kSent);

    const auto targets = relay.targets();
    ASSERT_EQ(targets.size(), 3u);
    const std::string id = value(targets[0], "submit_id");
    EXPECT_TRUE(isSubmitId(id)) << id;
    EXPECT_EQ(value(targets[1], "submit_id"), id);
    EXPECT_TRUE(isSubmitId(value(targets[2], "submit_id")));
    EXPECT_NE(value(targets[2], "submit_id"), id);
    const auto rows = testing_service::list(service.port(), testing_service::List::AllTime);
    EXPECT_EQ(rows.size(), 2u) << "the retry of a score whose answer was lost is stored once";
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "Ann");
        EXPECT_EQ(row[2], std::to_string(kTotal));
    }
}

// The service's answers about a score's plays. Plays that do not prove it, or an old game's bare score,
// keep the total for another try like any failed send; plays already listed end the game, as there is
// nothing left to list, and lead to the menu.
TEST(Upload, TheServicesAnswersAboutThePlays) {
    const std::string unproven =
        "Your score could not be proven by playing your game again, so it was not listed!";
    const std::string listed = "This game is already on the leaderboard: its score cannot be sent again!";
    const std::string update =
        "The leaderboard only takes scores sent with the replays of their game. Please update the game!";
    const struct {
        int status;
        bool withPlays;
        std::string notice;
        bool finished;  // the total is spent and the menu follows
    } cases[] = {
        {422, true, unproven, false},
        {409, true, listed, true},
        {403, false, update, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        testing_support::AnsweringServer service(c.status, "refused");
        Rig t(service.url());
        dialogs::UploadDialog& d = t.open();
        replay::Recording play;
        play.outcome = replay::Outcome{kTotal, false, 10, 600, 1};
        const std::string replayFile = replay_file::encode(play);
        if (c.withPlays) {
            t.app().scores.startNewGame();
            t.app().scores.add(kTotal, replayFile);
        }
        EXPECT_EQ(t.send(d, "Ann"), c.notice);
        const auto sent = service.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.withPlays ? "POST" : "GET");
        EXPECT_EQ(value(sent[0].target, "score"), std::to_string(kTotal));
        EXPECT_EQ(sent[0].body, c.withPlays ? replay_file::encodeBundle({replayFile}) : "");
        EXPECT_EQ(t.app().scores.total(), c.finished ? 0 : kTotal);
        EXPECT_EQ(t.app().scores.playsBundle().has_value(), c.withPlays && !c.finished);
        t.tap(*d.messageDialog->btnOk);
        if (c.finished) {
            EXPECT_TRUE(testing_support::waitFor(
                t.h, [&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));
        } else {
            EXPECT_TRUE(t.waitFor([&] { return d.isShown(); })) << "the dialog comes back for another try";
        }
    }
}

// The real service, which lists only scores their plays prove: a play claiming more than it scored is
// refused and its total kept; a genuine play is listed; the same play sent again in another game's total is
// listed already, which ends that game.
TEST(Upload, TheServiceListsOnlyWhatThePlaysProve) {
    const replay::Recording genuine = testing_support::idlePlay(1, 21);
    replay::Recording claimed = genuine;
    claimed.outcome->score += 100;
    testing_service::TempDir dir;
    testing_service::Service service({"--database", "sqlite:" + dir.path() + "/scores.db",
                                      "--submits-per-minute", "0", "--verification", "required"});
    ASSERT_TRUE(service.running());
    Rig t("http://127.0.0.1:" + std::to_string(service.port()));
    const std::string score = std::to_string(genuine.outcome->score);
    const struct {
        const char* name;
        const replay::Recording& play;
        std::string notice;
        bool finished;
    } cases[] = {
        {"a play claiming more", claimed,
         "Your score could not be proven by playing your game again, so it was not listed!", false},
        {"a genuine play", genuine, "Your score of " + score + " has been sent!", true},
        {"the same play again", genuine,
         "This game is already on the leaderboard: its score cannot be sent again!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!t.play()) {
            platform::SceneOptions level;
            level.params = game::PlayRequest{1, 1};
            t.h.rt().scenes().open(screens::PlayScene::kName, level);
            ASSERT_TRUE(t.waitFor([&] { return t.play() && t.play()->isFalling(); }));
        }
        dialogs::UploadDialog& d = t.open();
        t.app().scores.startNewGame();
        t.app().scores.add(c.play.outcome->score, replay_file::encode(c.play));
        EXPECT_EQ(t.send(d, "Ann"), c.notice);
        EXPECT_EQ(t.app().scores.total(), c.finished ? 0 : c.play.outcome->score);
        const auto rows = testing_service::list(service.port(), testing_service::List::AllTime);
        ASSERT_EQ(rows.size(), c.finished ? 1u : 0u);
        if (c.finished) {
            EXPECT_EQ(rows[0][2], score);
            t.tap(*d.messageDialog->btnOk);
            ASSERT_TRUE(testing_support::waitFor(
                t.h, [&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));
        } else {
            t.dismiss(d);
            d.hide();
            t.h.advance(400);
        }
    }
}

// Typed, then cancelled: the box shows the stored name again, and so does the next opening.
TEST(Upload, CancelDropsWhatWasTyped) {
    HostileServer server(HostileServer::Mode::Status500);
    Rig t(server.url(), "Ann");
    dialogs::UploadDialog& d = t.open();
    EXPECT_EQ(d.nameBox->getText(), "Ann");
    t.tap(*d.nameBox);
    ASSERT_TRUE(t.waitFor([&] { return t.keyboard().isOpen(); }));
    t.h.advance(200);
    EXPECT_EQ(d.view->y, d.liftY) << "the body rises while the keyboard is open";
    t.h.rt().input().queueText("Bobby");
    t.h.frames(2);
    t.h.press(kPlatformBack);  // closes only the keyboard
    ASSERT_TRUE(t.waitFor([&] { return !t.keyboard().isOpen() && d.view->y == 0; }));
    EXPECT_EQ(d.nameBox->getText(), "AnnBobby");
    t.tap(*d.btnCancel);
    dialogs::LevelResultDialog& result = *t.play()->resultDialog;
    ASSERT_TRUE(t.waitFor([&] { return result.isShown(); })) << "the result dialog comes back";
    EXPECT_EQ(d.nameBox->getText(), "Ann");
    t.tap(*result.btnUpload);
    ASSERT_TRUE(t.waitFor([&] { return d.isShown(); }));
    EXPECT_EQ(d.nameBox->getText(), "Ann");
    EXPECT_TRUE(server.targets().empty());
    EXPECT_EQ(t.storedName(), "Ann");
}

// While the request waits, nothing in the dialog answers a key or a touch; no answer within 10 s of the
// game's clock (30 s with the plays) is a network error.
TEST(Upload, PendingIsInertAndTheTimeLimitRunsInTheGamesClock) {
    // A score sent with its plays waits longer: the service plays them all again before it answers.
    const struct {
        bool withPlays;
        double limitMs;
    } cases[] = {{false, 10000}, {true, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withPlays ? "with plays" : "alone");
        HostileServer server(HostileServer::Mode::Silent);
        Rig t(server.url());
        dialogs::UploadDialog& d = t.open();
        if (c.withPlays) {
            replay::Recording play;
            play.outcome = replay::Outcome{kTotal, false, 10, 600, 1};
            t.app().scores.startNewGame();
            t.app().scores.add(kTotal, replay_file::encode(play));
        }
        d.nameBox->setText("Ann");
        t.h.press("right");
        t.h.press("right");
        t.h.press(kSelect);  // OK, by key
        const double pressed = t.h.rt().now();
        EXPECT_TRUE(d.isPending());
        EXPECT_TRUE(d.sending->isVisible);
        EXPECT_TRUE(testing_support::waitFor(t.h, [&] { return server.targets().size() == 1; }));
        t.h.press(kSelect);
        t.h.press("up");
        t.h.press(kSelect);
        t.tap(*d.btnOk);
        t.tap(*d.btnCancel);
        t.tap(*d.nameBox);
        t.h.press(kMappedBack);
        t.h.advance(pressed + c.limitMs - 500 - t.h.rt().now());
        EXPECT_TRUE(d.isPending());
        EXPECT_TRUE(d.isShown());
        EXPECT_FALSE(t.keyboard().isOpen());
        EXPECT_FALSE(d.messageDialog->isOpen());
        EXPECT_EQ(server.targets().size(), 1u) << "exactly one request";
        t.h.advance(pressed + c.limitMs + 100 - t.h.rt().now());
        EXPECT_FALSE(d.isPending());
        t.h.advance(400);
        EXPECT_TRUE(d.messageDialog->isShown());
        EXPECT_EQ(d.messageDialog->message->text(), kNetwork);
        EXPECT_FALSE(d.sending->isVisible);
        EXPECT_EQ(t.app().scores.total(), kTotal);
        EXPECT_TRUE(testing_support::waitFor(t.h, [&] { return t.h.rt().http().pending() == 0; }));
        t.h.advance(12000);
        EXPECT_EQ(server.targets().size(), 1u);
    }
}

// The play scene goes while the request waits: the request is dropped and nothing shows afterwards.
TEST(Upload, LeavingWhilePendingDropsTheRequest) {
    HostileServer server(HostileServer::Mode::Silent);
    Rig t(server.url());
    dialogs::UploadDialog& d = t.open();
    std::weak_ptr<dialogs::MessageDialog> notice = d.messageDialog;
    d.nameBox->setText("Ann");
    t.tap(*d.btnOk);
    ASSERT_TRUE(testing_support::waitFor(t.h, [&] { return server.targets().size() == 1; }));
    t.h.rt().scenes().open(screens::MenuScene::kName);
    ASSERT_TRUE(t.waitFor([&] { return t.h.rt().scenes().currentName() == screens::MenuScene::kName; }));
    EXPECT_TRUE(testing_support::waitFor(t.h, [&] { return t.h.rt().http().pending() == 0; }));
    t.h.advance(12000);
    const auto n = notice.lock();
    EXPECT_TRUE(!n || !n->isOpen());
    EXPECT_FALSE(key_controller::isDialogShown());
    EXPECT_EQ(t.app().scores.total(), kTotal);
}

// The keys from a freshly shown dialog, case by case: where the cursor ends and what acted.
TEST(Upload, KeysMoveBetweenTheNameAndTheButtons) {
    Rig t("http://127.0.0.1:9");
    dialogs::UploadDialog& d = t.open();
    enum class At { Hidden, TextBox, Cancel, Ok };
    const char* const kWait = "wait";  // a long look at the screen before the next key
    const struct {
        const char* name;
        std::vector<const char*> keys;
        At at;
        bool keyboardOpen = false;
        bool closed = false;  // Cancel acted
    } cases[] = {
        {"first arrow shows the cursor on Cancel", {"right"}, At::Cancel},
        {"down with nothing chosen shows Cancel", {"down"}, At::Cancel},
        {"right steps to OK", {"right", "right"}, At::Ok},
        {"right stops at OK", {"right", "right", "right"}, At::Ok},
        {"left stops at Cancel", {"left", "left"}, At::Cancel},
        {"up goes to the name", {"up"}, At::TextBox},
        {"down from the name with no button stays", {"up", "down"}, At::TextBox},
        {"down from the name returns to the button", {"right", "right", "up", "down"}, At::Ok},
        {"left from the name goes to the button", {"up", "left"}, At::Cancel},
        {"select on the name opens the keyboard", {"up", kSelect}, At::TextBox, true},
        {"the mapped back key shows Cancel", {kMappedBack}, At::Cancel},
        {"the platform's back key does nothing", {kPlatformBack}, At::Hidden},
        {"select on Cancel closes", {"right", kSelect}, At::Hidden, false, true},
        // The cursor stays on the name however long the player looks, and select is still the name's.
        {"a long look keeps the choice", {"up", kWait, kSelect}, At::TextBox, true},
    };
    int closes = 0;
    d.hide();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int closesBefore = closes;
        d.show([&closes] { ++closes; });
        ASSERT_TRUE(t.waitFor([&] { return d.isShown(); }));
        for (const char* k : c.keys) {
            if (k == kWait)
                t.h.advance(20000);
            else
                t.h.press(k);
        }
        t.h.advance(400);
        EXPECT_EQ(t.keyboard().isOpen(), c.keyboardOpen);
        EXPECT_EQ(closes - closesBefore, c.closed ? 1 : 0);
        if (c.keyboardOpen) {
            EXPECT_EQ(t.keyboard().input(), d.nameBox->text);
            EXPECT_EQ(d.view->y, d.liftY);
            t.h.press(kPlatformBack);
            t.h.advance(400);
            EXPECT_EQ(d.view->y, 0);
        }
        const std::map<At, const platform::DisplayObject*> places = {{At::Hidden, nullptr},
                                                                     {At::TextBox, d.nameBox.get()},
                                                                     {At::Cancel, d.btnCancel.get()},
                                                                     {At::Ok, d.btnOk.get()}};
        const platform::DisplayObject* target = places.at(c.at);
        if (target && !c.keyboardOpen) {
            const platform::Point p = focus::KeyFocus::centre(*target);
            EXPECT_TRUE(t.cursor().isShown());
            EXPECT_EQ(t.cursor().cursor->x, p.x);
            EXPECT_EQ(t.cursor().cursor->y, p.y);
        } else if (!target) {
            EXPECT_FALSE(t.cursor().isShown());
        }
        if (d.isOpen()) d.hide();
        t.h.advance(200);
    }
}

}  // namespace
