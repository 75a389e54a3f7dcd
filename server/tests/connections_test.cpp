// Connections under abuse: deadlines, caps, running out of descriptors, a second instance on the port,
// and requests whose framing is wrong.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "support.h"

namespace testing_service {
namespace {

using Clock = std::chrono::steady_clock;

// Starts services and misuses their connections: slow senders, floods from several loopback
// addresses, tight descriptor limits, a port already in use and malformed requests. Where open
// files matter, a test launches through `withOpenFiles`, which also keeps the log that `logLines`
// counts. The recurring pattern is to hold sockets in `Sockets`, see which of them the service
// closes, then ask for /health to see that others are served. The service is declared before the
// sockets, which are therefore closed first.
class Connections : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The floods below hold a few thousand sockets at once in this process.
        rlimit limit{};
        // A process may raise its soft limit as far as the hard one without privileges. Once for
        // the suite is enough, since the limit belongs to the process.
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<std::string> flags(std::vector<std::string> extra = {}) {
        std::vector<std::string> all = {"--database", "sqlite:" + dir.path() + "/s.db", "--verification", "off"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // A launch under this limit of open files, its standard error kept in `errors`.
    Launch withOpenFiles(long files) {
        Launch launch;
        launch.openFiles = files;
        launch.errorFile = errors;
        return launch;
    }
    int logLines() {
        std::ifstream in(errors);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }
    TempDir dir;
    std::string errors = dir.path() + "/errors.log";
};

// Owns the descriptors put in it and closes them at the end of its scope. An entry of -1 is
// harmless, as closing it just fails. Copying a `Sockets` would close the same descriptors twice.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds) close(fd);
    }
};

TEST_F(Connections, ARequestMustArriveWholeBeforeTheDeadline) {
    Service svc(flags({"--request-timeout", "1"}));
    // How long the service takes to close a connection that does `behave` every 200 ms; -1 past 4 s.
    auto closedAfter = [&](std::function<void(int)> behave) {
        int fd = connectFrom(svc.port(), "127.0.0.1");
        auto start = Clock::now();
        double seconds = -1;
        while (Clock::now() - start < std::chrono::seconds(4)) {
            behave(fd);
            // This wait is also the pace: `behave` runs, then up to 200 ms pass before its next
            // turn. Four seconds without a close leave -1, which fails the lower bound of 0.8
            // below.
            if (closedWithin(fd, 200)) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
        close(fd);
        return seconds;
    };
    auto idle = [](int) {};
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    auto trickle = [](int fd) { send(fd, "G", 1, MSG_NOSIGNAL); };
    // `n` is the lambda's own counter, kept between calls. The request line goes first, then one
    // more header each turn, "X-Slow: 2" on the second call, and the blank line that would end the
    // headers never comes.
    auto headerByHeader = [n = 0](int fd) mutable {
        std::string line = n++ == 0 ? "GET /health HTTP/1.1\r\n" : "X-Slow: " + std::to_string(n) + "\r\n";
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    };
    auto keptAliveThenIdle = [n = 0](int fd) mutable {
        // 24 is the length of the whole request, blank line included. It is sent once and silence
        // follows, so the deadline is tested on a connection that has already been used.
        if (n++ == 0) send(fd, "GET /health HTTP/1.1\r\n\r\n", 24, MSG_NOSIGNAL);
    };
    auto bodyTrickle = [n = 0](int fd) mutable {
        // The headers are complete, so the service is left waiting for the body: at 4 bytes a turn
        // its 100000 bytes would need 25000 turns of 200 ms.
        const std::string part =
            n++ == 0 ? "POST /health HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" : "GFPB";
        send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    };
    struct Case {
        const char* what;
        std::function<void(int)> behave;
    };
    std::vector<Case> cases = {{"idle", idle},
                               {"a byte at a time", trickle},
                               {"a header at a time", headerByHeader},
                               {"idle after an answer", keptAliveThenIdle},
                               {"a body that trickles in", bodyTrickle}};
    std::vector<std::future<double>> results;
    // With std::launch::async each case has a thread of its own, so the five waits overlap instead
    // of adding up.
    for (auto& c : cases) results.push_back(std::async(std::launch::async, closedAfter, c.behave));
    // A client that asks for pictures and never reads them: the service's answer cannot leave, and the
    // connection goes once it has waited a deadline. Being closed with requests unread, it is reset.
    auto neverReads = std::async(std::launch::async, [&] {
        int fd = connectFrom(svc.port(), "127.0.0.1");
        int small = 4096;
        // With a small receive buffer the client's kernel takes in little, so the answers to 1000
        // requests back up in the service.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::string requests;
        for (int i = 0; i < 1000; ++i) requests += "GET /ads/interstitial.png HTTP/1.1\r\n\r\n";
        send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
        auto start = Clock::now();
        double seconds = -1;
        while (seconds < 0 && Clock::now() - start < std::chrono::seconds(4)) {
            // No events are asked for: poll reports errors and hang-ups regardless, while POLLIN
            // would wake it for the answers that lie unread.
            pollfd p{fd, 0, 0};
            if (poll(&p, 1, 50) > 0 && (p.revents & (POLLERR | POLLHUP)))
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        close(fd);
        return seconds;
    });
    for (size_t i = 0; i < cases.size(); ++i) {
        double seconds = results[i].get();
        // Both sides of the one-second deadline count: closing early would cut off clients that
        // still have time, and closing late would let them hold a connection longer than allowed.
        EXPECT_GE(seconds, 0.8) << cases[i].what;
        EXPECT_LE(seconds, 2.5) << cases[i].what;
    }
    double seconds = neverReads.get();
    EXPECT_GE(seconds, 0.8) << "answers never taken";
    EXPECT_LE(seconds, 2.5) << "answers never taken";
    // A request that arrives whole is answered as before.
    EXPECT_EQ(get(svc.port(), "/health").status, 200);
}

TEST_F(Connections, OneAddressOrOneLoopCannotHoldEveryConnection) {
    {
        Service svc(flags({"--max-connections-per-address", "4", "--trusted-proxy", "127.0.0.3"}));
        Sockets held;
        // On Linux every address that starts with 127 is loopback, so connecting from different
        // ones makes one machine look like several clients.
        for (int i = 0; i < 4; ++i) held.fds.push_back(connectFrom(svc.port(), "127.0.0.2"));
        for (int fd : held.fds) EXPECT_FALSE(closedWithin(fd, 100));
        int fifth = connectFrom(svc.port(), "127.0.0.2");
        EXPECT_TRUE(closedWithin(fifth, 1000)) << "a fifth connection from one address";
        close(fifth);
        EXPECT_EQ(get(svc.port(), "/health").status, 200) << "another address is still served";
        // A proxy we trust carries many players' connections.
        for (int i = 0; i < 6; ++i) held.fds.push_back(connectFrom(svc.port(), "127.0.0.3"));
        for (size_t i = 4; i < held.fds.size(); ++i) EXPECT_FALSE(closedWithin(held.fds[i], 100));
        // Once one of the four goes, the address may open another.
        close(held.fds[0]);
        // The same number may be handed out at the next connect, and the destructor of `held` must
        // not close a descriptor that is no longer its own.
        held.fds[0] = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int again = connectFrom(svc.port(), "127.0.0.2");
        EXPECT_FALSE(closedWithin(again, 200));
        close(again);
    }
    {
        // A full loop closes the connection idle longest to take a new one, but not for a newcomer that
        // its address's cap turns away anyway.
        Service svc(
            flags({"--threads", "1", "--max-connections", "3", "--max-connections-per-address", "1"}));
        Sockets held;
        for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
            held.fds.push_back(connectFrom(svc.port(), from));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Both limits apply to this one: the loop holds its 3 connections and the address its 1.
        // The address cap has to decide first, or the oldest connection would be lost for nothing.
        int again = connectFrom(svc.port(), "127.0.0.2");
        EXPECT_TRUE(closedWithin(again, 1000));
        close(again);
        EXPECT_FALSE(closedWithin(held.fds[0], 100)) << "closed for a newcomer that was refused";
        // This client's address has no connection held, so the cap lets it in and the loop makes
        // room by closing `held.fds[0]`.
        EXPECT_EQ(get(svc.port(), "/health").status, 200) << "a player's request on a full loop";
        EXPECT_TRUE(closedWithin(held.fds[0], 1000)) << "the connection idle longest";
        EXPECT_FALSE(closedWithin(held.fds[1], 100));
        EXPECT_FALSE(closedWithin(held.fds[2], 100));
    }
}

TEST_F(Connections, TwoThousandIdleConnectionsUnderTheUsualDescriptorLimitLeaveOthersServed) {
    Service svc(flags(), withOpenFiles(1024));
    Sockets flood;
    for (int i = 0; i < 2000; ++i) {
        int fd = connectFrom(svc.port(), "127.0.0.2");
        if (fd >= 0) flood.fds.push_back(fd);
    }
    for (int i = 0; i < 200; ++i) ASSERT_EQ(get(svc.port(), "/health").status, 200) << "request " << i;
    EXPECT_LE(logLines(), 5);
}

// Reads the CPU time the process has used, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The second field of the stat file is the program's name in parentheses, which may itself
    // hold spaces or parentheses. Cutting after the last ')' and the space behind it leaves text
    // that starts at field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields are numbered from 1, as in the proc manual: 14 is user time and 15 system time, both
    // in clock ticks. At 100 ticks a second, 150 and 50 make 2 seconds.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST_F(Connections, OutOfDescriptorsTheServicePausesQuietlyAndRecovers) {
    // No cap stops this flood before the descriptors run out.
    Service svc(flags({"--max-connections", "100000", "--max-connections-per-address", "100000"}),
                withOpenFiles(64));
    {
        Sockets flood;
        // Connected before the flood, while descriptors are left, so that the service already has
        // this one open when it can open nothing more.
        int player = connectFrom(svc.port(), "127.0.0.1");
        flood.fds.push_back(player);
        for (int i = 0; i < 150; ++i) flood.fds.push_back(connectFrom(svc.port(), "127.0.0.2"));
        double before = cpuSeconds(svc.pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Retrying accept() at once would spend the whole time on the CPU.
        EXPECT_LT(cpuSeconds(svc.pid()) - before, 0.5);
        // A picture cannot be opened now: that is a moment's trouble of ours, not a missing file.
        std::string request = "GET /ads/closex.png HTTP/1.1\r\n\r\n";
        send(player, request.data(), request.size(), MSG_NOSIGNAL);
        // Zeroed, with one byte kept back from recv, so the text is terminated even if nothing
        // arrives within the 5 seconds that SO_RCVTIMEO allows.
        char answer[64] = "";
        timeval wait{5, 0};
        setsockopt(player, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        recv(player, answer, sizeof answer - 1, 0);
        EXPECT_TRUE(std::string(answer).starts_with("HTTP/1.1 503 ")) << answer;
    }
    int status = 0;
    // The flood's sockets were closed with the scope above. Recovery may take a moment, so it is
    // polled, with up to 50 tries 100 ms apart.
    for (int i = 0; i < 50 && status != 200; ++i) {
        status = get(svc.port(), "/health").status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200) << "served again once the flood is gone";
    EXPECT_GE(logLines(), 1) << "running out of descriptors is reported";
    // With 151 connections against 64 files, at least 87 could have no descriptor at the time, so
    // a line for each would run far past 3.
    EXPECT_LE(logLines(), 3);
}

TEST_F(Connections, AFullLoopGivesBackAtOnceTheDescriptorsOfTheConnectionsItCloses) {
    Service svc(flags({"--threads", "1", "--max-connections", "40"}), withOpenFiles(64));
    Sockets held;
    for (int i = 0; i < 40; ++i)
        held.fds.push_back(connectFrom(svc.port(), "127.1.0." + std::to_string(i + 1)));
    // Thirty more arrive together, so the loop takes them in one go, closing as many idle ones to make
    // room: were their descriptors given back only later, the process would run out on the way.
    kill(svc.pid(), SIGSTOP);
    // The stopped service accepts nothing, yet the kernel finishes these connects and queues them.
    // Held and new together make 70, over the 64 files, so the thirty fit if closed connections
    // free their descriptors while the rest are still being accepted.
    for (int i = 0; i < 30; ++i)
        held.fds.push_back(connectFrom(svc.port(), "127.1.1." + std::to_string(i + 1)));
    kill(svc.pid(), SIGCONT);
    EXPECT_EQ(get(svc.port(), "/health").status, 200);
    // The newcomers must be the ones that stay: the room for thirty, and for the /health request,
    // comes out of the forty older ones.
    for (size_t i = 40; i < held.fds.size(); ++i) EXPECT_FALSE(closedWithin(held.fds[i], 20)) << i;
    std::ifstream in(errors);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find("no file descriptor"), std::string::npos) << log;
}

TEST_F(Connections, TheSoftLimitOfOpenFilesIsRaisedToTheHardOne) {
    Launch launch;
    launch.openFiles = 256;
    launch.openFilesHard = 2048;
    Service svc(flags(), launch);
    std::ifstream in("/proc/" + std::to_string(svc.pid()) + "/limits");
    std::string line;
    while (std::getline(in, line) && !line.starts_with("Max open files")) {
    }
    std::istringstream fields(line.substr(std::string("Max open files").size()));
    long soft = 0, hard = 0;
    fields >> soft >> hard;
    EXPECT_EQ(soft, 2048) << line;
    EXPECT_EQ(hard, 2048) << line;
}

TEST_F(Connections, ASecondInstanceOnAPortInUseRefusesToStart) {
    Service first(flags({"--submits-per-minute", "0"}));
    auto port = std::to_string(first.port());
    // It gets another database file, so the port is the one thing the two instances have in
    // conflict.
    auto [status, message] = runToExit({"--port", port, "--database", "sqlite:" + dir.path() + "/other.db"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("already in use"), std::string::npos) << message;
    // std::tie assigns to the two names already bound above. Here sharing is asked for, and the
    // refusal is over the database: both instances would use one SQLite file.
    std::tie(status, message) =
        runToExit({"--port", port, "--database", "sqlite:" + dir.path() + "/s.db", "--share-port"});
    EXPECT_EQ(status, 1) << "instances on one SQLite file would not see each other's scores";
    EXPECT_NE(message.find("PostgreSQL"), std::string::npos) << message;
    // Every connection still reaches the first instance.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(submit(first.port(), {"Ann", i}).status, 200);
    EXPECT_EQ(list(first.port(), List::AllTime).size(), 20u);
}

TEST(SharedPort, InstancesOnOnePostgresDatabaseShareThePortWhenAsked) {
    std::string database = Postgres::instance().freshDatabase();
    Service first({"--database", database, "--submits-per-minute", "0", "--verification", "off"});
    // The port is taken from the first instance, which was started without --share-port: the flag
    // on the newcomer is enough.
    Service second({"--port", std::to_string(first.port()), "--database", database, "--submits-per-minute",
                    "0", "--share-port", "--verification", "off"});
    ASSERT_TRUE(second.running());
    EXPECT_EQ(second.port(), first.port());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(submit(first.port(), {"Ann", i}).status, 200);
    // Both instances took some; each shows all of them once the other's are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Either instance may answer this, as both listen on the port, so the list has to be complete
    // in whichever one it reaches.
    EXPECT_EQ(list(first.port(), List::AllTime).size(), 20u);
}

TEST_F(Connections, BadFramingIsRefusedAndEndsTheConnection) {
    Service svc(flags());
    // Put behind every bad request. A service that went on reading after the refusal would answer
    // this one with 200.
    const std::string next = "GET /health HTTP/1.1\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The lengths 0 and 26 show what is at stake: read as 0, the trailing GET is a request of its
    // own; read as 26, its 24 bytes are swallowed as body. A repeated length is refused even when
    // both agree. The body caps differ by method: 5000 is too much for a GET, while the POST here
    // is one byte over 4 MiB.
    const std::vector<Case> cases = {
        {"two equal lengths", "GET /health HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", 400},
        {"two lengths", "GET /health HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 26\r\n\r\n", 400},
        {"a length that is no number", "GET /health HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"a negative length", "GET /health HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"a body too long", "GET /health HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413},
        {"a chunked body", "GET /health HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"space before the colon", "GET /health HTTP/1.1\r\nContent-Length : 26\r\n\r\n", 400},
        {"a folded line", "GET /health HTTP/1.1\r\nX-A: 1\r\n Content-Length: 26\r\n\r\n", 400},
        {"no version", "GET /health\r\n\r\n", 400},
        {"another version", "GET /health HTTP/2.0\r\n\r\n", 505},
        {"another method", "PUT /health HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"a POST body over 4 MiB, refused before it is sent",
         "POST /health HTTP/1.1\r\nContent-Length: 4194305\r\nExpect: 100-continue\r\n\r\n", 413},
        {"a compressed body",
         "POST /health HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", 415},
        {"a compressed body among codings",
         "POST /health HTTP/1.1\r\nContent-Encoding: identity, br\r\nContent-Length: 3\r\n\r\nabc", 415},
        {"a chunked POST", "POST /health HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"headers too long", "GET /health HTTP/1.1\r\nX-A: " + std::string(17000, 'a') + "\r\n\r\n", 431},
    };
    for (auto& c : cases) {
        bool closed = false;
        std::string answer = exchangeRaw(svc.port(), c.request + next, &closed);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
            << c.what << ": " << answer;
        EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos)
            << c.what << ": what follows was answered too";
        EXPECT_TRUE(closed) << c.what;
    }
}

TEST_F(Connections, HeadAndBodiesKeepAKeptAliveConnectionInStep) {
    Service svc(flags());
    std::string png;
    {
        std::ifstream in(std::string(GEMFALL_SERVICE_HOME) + "/ads/closex.png", std::ios::binary);
        png.assign((std::istreambuf_iterator<char>(in)), {});
    }
    ASSERT_FALSE(png.empty());
    bool closed = false;
    // The four requests go out together, so an answer of the wrong length would shift those after
    // it. The last one asks for the close.
    std::string answers = exchangeRaw(svc.port(),
                                      "HEAD /health HTTP/1.1\r\n\r\n"
                                      "HEAD /ads/closex.png HTTP/1.1\r\n\r\n"
                                      "GET /health HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
                                      "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n",
                                      &closed);
    EXPECT_TRUE(closed);
    std::vector<std::string> heads, bodies;
    for (size_t at = 0; at < answers.size();) {
        size_t end = answers.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << answers.substr(at);
        std::string head = answers.substr(at, end - at);
        size_t length = head.find("Content-Length: ");
        ASSERT_NE(length, std::string::npos) << head;
        size_t size = std::stoul(head.substr(length + 16));
        bool headOnly = heads.size() < 2;
        // A HEAD answer states the length a GET would have but sends no body, so the first two
        // bodies are taken as empty. Had a body been sent, the next head would start with it and
        // fail the check of its status line.
        bodies.push_back(answers.substr(end + 4, headOnly ? 0 : size));
        heads.push_back(head);
        if (headOnly) {
            EXPECT_EQ(size, heads.size() == 1 ? 15u : png.size()) << head;
        }
        at = end + 4 + bodies.back().size();
    }
    ASSERT_EQ(heads.size(), 4u) << answers;
    for (auto& head : heads) EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK")) << head;
    // The third request carried 5 bytes of body. Left unread, "hello" would be taken for the start
    // of the fourth request.
    EXPECT_EQ(bodies[2], "gemfall-service");
    EXPECT_EQ(bodies[3], "gemfall-service");
}

TEST_F(Connections, PostBodiesArriveWholeUpToTheirCapAndKeepTheConnectionInStep) {
    Service svc(flags());
    // The largest body there may be, then a request right behind it: the body is read exactly, the path
    // refuses the POST, and the connection goes on.
    const std::string body(4194304, 'b');
    bool closed = false;
    const std::string answers = exchangeRaw(svc.port(),
                                            "POST /health HTTP/1.1\r\nContent-Encoding: identity\r\n"
                                            "Content-Length: 4194304\r\n\r\n" +
                                                body + "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n",
                                            &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(answers.starts_with("HTTP/1.1 405 ")) << answers.substr(0, 200);
    EXPECT_NE(answers.find("This path takes no POST"), std::string::npos);
    EXPECT_NE(answers.find("HTTP/1.1 200 OK"), std::string::npos) << answers;

    // A client that asks to be told before sending its body is told once its headers are in, unless it
    // speaks HTTP/1.0, which has no such word.
    struct ContinueCase {
        const char* version;
        bool continues;
    };
    for (const ContinueCase& c : {ContinueCase{"HTTP/1.1", true}, ContinueCase{"HTTP/1.0", false}}) {
        SCOPED_TRACE(c.version);
        const int fd = connectFrom(svc.port(), "127.0.0.1");
        const std::string headers =
            std::string("POST /health ") + c.version +
            "\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n";
        ASSERT_EQ(send(fd, headers.data(), headers.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(headers.size()));
        // Collects what arrives until `ms` pass in silence or the service closes. The wait starts
        // anew with each piece, so it bounds a pause and not the whole read.
        auto received = [fd](int ms) {
            std::string got;
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            for (ssize_t n; poll(&p, 1, ms) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                got.append(buffer, static_cast<size_t>(n));
            return got;
        };
        // For HTTP/1.0 the full 300 ms must pass with nothing received, although the headers are
        // complete and the body is still owed.
        EXPECT_EQ(received(300), c.continues ? "HTTP/1.1 100 Continue\r\n\r\n" : "");
        ASSERT_EQ(send(fd, "hello", 5, MSG_NOSIGNAL), 5);
        const std::string final = received(1000);
        EXPECT_TRUE(final.starts_with("HTTP/1.1 405 ")) << final;
        EXPECT_EQ(final.find("100 Continue"), std::string::npos) << "told twice";
        close(fd);
    }
}

}  // namespace
}  // namespace testing_service
