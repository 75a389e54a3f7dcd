// HttpClient against a real HTTP server on 127.0.0.1, run in a background thread of the test process.
#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::HttpCallback;
using platform::HttpClient;
using platform::HttpOptions;
using platform::HttpRequestId;
using platform::HttpResponse;

namespace {

constexpr size_t kMiB = 1024 * 1024;

// Counts the deliveries and keeps a copy of the latest response. The callback holds a pointer to
// this object, so an Outcome must stay in place for as long as a client may still deliver to it.
struct Outcome {
    int calls = 0;
    HttpResponse last;
    // Can be called more than once: every callback it makes adds to the same counter, which is how
    // the destruction test watches four requests with one Outcome.
    HttpCallback record() {
        return [this](const HttpResponse& r) {
            ++calls;
            last = r;
        };
    }
};

// Polls like the frame loop does, but gives up after a bounded real-time wait.
bool pollUntil(HttpClient& client, const std::function<bool()>& done) {
    // The steady clock keeps the limit at five real seconds even if the system time is changed,
    // and whatever clock the client itself was given.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before each poll, so one that already holds costs no poll, and once
    // it turns true no further poll runs before the caller looks at the results.
    // CallbacksMayStartAndCancelRequests relies on this.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A port nobody listens on: bound (so it was free) and closed again.
int closedPort() {
    // The address is zeroed and its port left at 0, so the kernel picks a free port at bind;
    // getsockname then reads the choice back into addr. The socket never listens, and once it is
    // closed a connection to that port has nobody to answer it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A missing file reads as an empty string, so comparing the result with "old" proves both that the
// target still exists and that its contents are untouched.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The iteration order of a directory is unspecified, hence the sort. Every entry is listed, hidden
// ones too, so comparing with a single name also shows that no temporary file was left behind.
std::vector<std::string> listDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small PNG: the first bytes as every PNG has them, an 8 x 8 header chunk and the rest of a real file.
std::string pngBytes() {
    return readFile(fs::path(GEMFALL_RESOURCE_DIR) / "images" / "board.png");
}

// Each test gets its own server on its own port and its own scratch directory. The route handlers
// run on the server's threads while the test polls the client on the main thread, so what both
// sides touch is atomic here, or guarded by a mutex in the test that adds it.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An idle kept-alive connection can occupy a server worker until this many seconds pass; a
        // short value keeps the join in TearDown short.
        server_.set_keep_alive_timeout(1);
        server_.Get("/hello", [](const auto&, auto& res) { res.set_content("hello", "text/plain"); });
        server_.Get("/missing", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server_.Get("/fail", [](const auto&, auto& res) { res.status = 500; });
        server_.Get("/file", [](const auto&, auto& res) { res.set_content("new contents", "text/plain"); });
        server_.Get("/to-file", [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
        // Each hop redirects to the next lower number, so /hops/n costs exactly n redirects before
        // the answer: /hops/5 goes through 4, 3, 2, 1 and 0 and still succeeds, while /hops/6
        // needs one more than the client follows.
        server_.Get(R"(/hops/(\d+))", [](const auto& req, auto& res) {
            int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("hello", "text/plain");
            else
                res.set_redirect("/hops/" + std::to_string(n - 1));
        });
        // Content-Length declared up front.
        server_.Get(R"(/sized/(\d+))", [](const auto& req, auto& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
        });
        // No Content-Length: only the running count of received bytes can catch an over-size body.
        server_.Get(R"(/chunked/(\d+))", [](const auto& req, auto& res) {
            const size_t total = std::stoul(req.matches[1]);
            // The provider is called again and again with the count of bytes sent so far. For a
            // total of 4096 the first call sends min(65536, 4096) = 4096 bytes and the second, at
            // offset 4096, ends the body. A total of 16 MiB + 1 takes 256 full blocks and then a
            // single byte.
            res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, auto& sink) {
                static const std::string block(64 * 1024, 'x');
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                return sink.write(block.data(), std::min(block.size(), total - offset));
            });
        });
        server_.Get("/slow", [this](const auto&, auto& res) {
            // Raised before the wait begins, so a test that sees the count grow knows its request
            // has reached the server and is still unanswered.
            ++slowStarted_;
            // Up to 300 waits of 10 ms, about three seconds, and fewer once TearDown sets
            // stopping_.
            for (int i = 0; i < 300 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        // Hostile servers: headers and then one byte a second, or nothing at all.
        server_.Get("/drip", [this](const auto&, auto& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, auto& sink) {
                // The first byte goes out at once because the wait applies only past offset 0;
                // after that each byte costs 100 waits of 10 ms. The client thus sees a transfer
                // that has begun and keeps moving, which a check for complete silence would not
                // catch.
                for (int i = 0; i < 100 && !stopping_ && offset > 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stopping_ || offset >= 60) {
                    sink.done();
                    return true;
                }
                return sink.write("x", 1);
            });
        });
        server_.Get("/stall", [this](const auto&, auto& res) {
            // The headers go out but the provider never writes a body byte. It returns only after
            // stopping_ is set, so the client has to end this request by itself.
            res.set_chunked_content_provider("text/plain", [this](size_t, auto&) {
                while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
        });
        server_.Get("/to-ftp", [](const auto&, auto& res) { res.set_redirect("ftp://127.0.0.1/x.png"); });
        server_.Get("/png", [](const auto&, auto& res) { res.set_content(pngBytes(), "image/png"); });
        server_.Get("/png-cut-short", [](const auto&, auto& res) {
            // Declares the whole picture and sends half of it, then hangs up.
            const std::string png = pngBytes();
            // The provider runs after the handler has returned, so the lambda owns a copy of the
            // picture. The call at offset 0 sends the first half; the next one starts at that half
            // and returns false, which breaks the connection short of the declared length.
            res.set_content_provider(png.size(), "image/png", [png](size_t offset, size_t, auto& sink) {
                if (offset >= png.size() / 2) return false;
                return sink.write(png.data(), png.size() / 2);
            });
        });
        // Binding here, before the thread starts, makes the port known to url() and leaves only
        // the accept loop to the thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the server runs is lost and the join would hang: wait until it runs.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_.is_running());

        std::string pattern = (fs::temp_directory_path() / "gemfall_http_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // Must come before the join: the server's thread waits for running handlers, and /stall
        // loops until this flag is set. /slow and /drip also watch it, so an abandoned request
        // does not hold up the end of the test.
        stopping_ = true;
        server_.stop();
        // A fatal failure in SetUp still leads here, possibly before the thread was started, and
        // joining a thread that was never started throws.
        if (thread_.joinable()) thread_.join();
        // With an error code a failed clean-up is ignored instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Runs one request to its end; its callback must not run before poll, and must run exactly once.
    HttpResponse finish(HttpClient& client, const std::function<HttpRequestId(HttpCallback)>& start) {
        Outcome o;
        start(o.record());
        // Also holds for requests refused without any network traffic, such as a file address:
        // even their error waits for the next poll.
        EXPECT_EQ(o.calls, 0) << "callback ran outside poll()";
        EXPECT_TRUE(pollUntil(client, [&] { return o.calls > 0; })) << "request never finished";
        // One poll more than needed, so that a second delivery of the same request would raise the
        // count to 2.
        client.poll();
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(client.pending(), 0u);
        return o.last;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Written by the test's thread and read inside the handlers' wait loops.
    std::atomic<bool> stopping_{false};
    // Never reset during a test, so tests that send several slow requests compare it with a value
    // taken beforehand.
    std::atomic<int> slowStarted_{0};
    fs::path dir_;
};

// An empty `expected` accepts any reason, as long as there is one.
void expectReason(const HttpResponse& r, const std::string& expected) {
    if (expected.empty()) {
        EXPECT_FALSE(r.error.empty());
    } else {
        EXPECT_EQ(r.error, expected);
    }
}

// The fields not named keep their defaults, so a capped request still has the default time and
// low-speed limits.
HttpOptions withCap(size_t bytes) {
    return HttpOptions{.maxBodyBytes = bytes};
}
HttpOptions withTimeout(double ms) {
    return HttpOptions{.timeoutMs = ms};
}

TEST_F(HttpTest, GetOutcomes) {
    struct Case {
        const char* label;
        std::string url;
        HttpOptions opts;
        bool isError;
        int status;         // -1: not checked
        std::string body;   // an error never carries a body
        std::string error;  // empty: any non-empty reason
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/hello";
    // isError means that the exchange itself failed. A status such as 404 or 500 is a normal
    // answer to get() and keeps its body. The caps are inclusive: 4096 bytes pass a cap of 4096,
    // and the default admits 16 * 1048576 = 16777216 bytes but not one more.
    const std::vector<Case> cases = {
        {"200 with body", url("/hello"), {}, false, 200, "hello", ""},
        {"404 is for the caller", url("/missing"), {}, false, 404, "nope", ""},
        {"500 is for the caller", url("/fail"), {}, false, 500, "", ""},
        {"five redirects followed", url("/hops/5"), {}, false, 200, "hello", ""},
        {"sixth redirect refused", url("/hops/6"), {}, true, -1, "", ""},
        {"redirect kept as the answer", url("/hops/1"), HttpOptions{.followRedirects = false}, false, 302, "",
         ""},
        {"time-out", url("/slow"), withTimeout(100), true, -1, "", "timeout"},
        {"over cap, length declared", url("/sized/4096"), withCap(1024), true, -1, "", "too large"},
        {"over cap, chunked", url("/chunked/4096"), withCap(1024), true, -1, "", "too large"},
        {"exactly at cap", url("/chunked/4096"), withCap(4096), false, 200, std::string(4096, 'x'), ""},
        {"default cap admits 16 MiB",
         url("/chunked/" + std::to_string(16 * kMiB)),
         {},
         false,
         200,
         std::string(16 * kMiB, 'x'),
         ""},
        {"default cap refuses 16 MiB + 1",
         url("/chunked/" + std::to_string(16 * kMiB + 1)),
         {},
         true,
         -1,
         "",
         "too large"},
        {"unreachable port", closed, {}, true, -1, "", ""},
        {"file scheme", "file:///etc/passwd", {}, true, -1, "", ""},
        {"redirect to file scheme", url("/to-file"), {}, true, -1, "", ""},
        {"redirect to ftp", url("/to-ftp"), {}, true, -1, "", ""},
        {"headers, then silence past the time limit", url("/stall"), withTimeout(300), true, -1, "",
         "timeout"},
        {"no scheme", "127.0.0.1:" + std::to_string(port_) + "/hello", {}, true, -1, "", ""},
        {"malformed address", "http://[127.0.0.1/hello", {}, true, -1, "", "malformed address"},
    };
    EXPECT_EQ(HttpOptions{}.maxBodyBytes, 16 * kMiB);
    // No request can stay pending for good by default.
    EXPECT_GT(HttpOptions{}.timeoutMs, 0);
    EXPECT_GT(HttpOptions{}.lowSpeedSeconds, 0);
    EXPECT_GT(HttpOptions{}.lowSpeedBytesPerSecond, 0);
    // A new client for each case, so no connection or leftover request carries over from the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpClient client;
        HttpResponse r = finish(client, [&](HttpCallback cb) { return client.get(c.url, cb, c.opts); });
        EXPECT_EQ(r.isError, c.isError) << r.error;
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status);
        }
        // The sizes are compared first and the contents only as a truth value, so a mismatch in a
        // 16 MiB body reports two numbers instead of printing both bodies.
        EXPECT_EQ(r.body.size(), c.body.size());
        EXPECT_TRUE(r.body == c.body);
        if (c.isError) {
            expectReason(r, c.error);
        }
    }
}

// A redirect is followed only while it stays on the first address's scheme, host and port; one that leaves
// them is never asked for, and what the other place would have given never reaches the caller or a file.
TEST_F(HttpTest, RedirectsThatLeaveTheServiceAreNotFollowed) {
    httplib::Server other;
    // Counts every request that reaches the second server, whatever its path, on that server's own
    // threads.
    std::atomic<int> otherVisits{0};
    other.Get(".*", [&](const auto&, auto& res) {
        ++otherVisits;
        res.set_content("elsewhere", "text/plain");
    });
    const int otherPort = other.bind_to_any_port("127.0.0.1");
    std::thread otherThread([&] { other.listen_after_bind(); });
    for (int i = 0; i < 5000 && !other.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string port = std::to_string(port_);
    server_.Get("/to-other-port", [&](const auto&, auto& res) {
        res.set_redirect("http://127.0.0.1:" + std::to_string(otherPort) + "/file");
    });
    server_.Get("/to-other-host",
                [port](const auto&, auto& res) { res.set_redirect("http://localhost:" + port + "/file"); });
    server_.Get("/to-https",
                [port](const auto&, auto& res) { res.set_redirect("https://127.0.0.1:" + port + "/file"); });
    // The upper-case scheme is deliberate in the test data: schemes ignore case, so this is still
    // the same origin and has to be followed.
    server_.Get("/to-same-origin",
                [port](const auto&, auto& res) { res.set_redirect("HTTP://127.0.0.1:" + port + "/file"); });
    // The first hop stays on the origin and is followed; only the second leaves it. This shows
    // that the check applies to each redirect and not just to the first.
    server_.Get("/to-other-port-later", [](const auto&, auto& res) { res.set_redirect("/to-other-port"); });

    const struct {
        const char* path;
        bool followed;
    } cases[] = {
        {"/to-other-port", false}, {"/to-other-host", false},       {"/to-https", false},
        {"/to-same-origin", true}, {"/to-other-port-later", false},
    };
    const fs::path target = dir_ / "list.sys";
    for (const auto& c : cases) {
        for (bool asDownload : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (asDownload ? " (download)" : " (get)"));
            // Written anew each round, because the followed download replaces it with the new
            // contents.
            std::ofstream(target) << "old";
            HttpClient client;
            HttpResponse r = finish(client, [&](HttpCallback cb) {
                return asDownload ? client.download(url(c.path), target, cb) : client.get(url(c.path), cb);
            });
            EXPECT_EQ(r.isError, !c.followed) << r.error;
            // A successful download puts its data in the file and leaves the body empty, so only a
            // followed get has a body here.
            EXPECT_EQ(r.body, c.followed && !asDownload ? "new contents" : "");
            if (!c.followed) {
                EXPECT_EQ(r.error, "redirect to another host");
            }
            EXPECT_EQ(readFile(target), c.followed && asDownload ? "new contents" : "old");
            EXPECT_EQ(listDir(dir_), std::vector<std::string>{"list.sys"});
        }
    }
    // Checked after all ten runs: a refused redirect must not even cause a request, not merely
    // have its answer dropped.
    EXPECT_EQ(otherVisits, 0);
    other.stop();
    // The checks above are all non-fatal so that this join is reached. An ASSERT would return
    // early, and destroying a thread that is still joinable terminates the process.
    otherThread.join();
}

// A POST's body reaches the server byte for byte with its type, in one go (no "Expect: 100-continue"
// wait, which curl would make for a body this large); a redirect is its answer, never followed.
TEST_F(HttpTest, PostsSendTheirBodyWholeAndFollowNoRedirect) {
    struct Seen {
        std::string body, type;
        bool expect = false;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    // Copies what it needs, since the request belongs to the server and is gone after the handler
    // returns. The lock is needed because handlers run on the server's threads.
    auto keep = [&](const httplib::Request& req) {
        std::lock_guard lock(mutex);
        seen.push_back({req.body, req.get_header_value("Content-Type"), req.has_header("Expect")});
    };
    server_.Post("/take", [&](const auto& req, auto& res) {
        keep(req);
        res.status = 422;
        res.set_content("refused", "text/plain");
    });
    server_.Post("/moved", [&](const auto& req, auto& res) {
        keep(req);
        res.set_redirect("/take", 303);
    });
    std::string binary(2 * kMiB, '\0');
    // Gives the values 0 to 250 in a scattered order, for example 0, 131, 11 for the first three
    // bytes. NUL, line breaks and bytes above 127 all occur, so a body treated as text or cut at a
    // NUL would not match.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 131 % 251);
    const struct {
        const char* name;
        std::string path, body, type;
        int status;          // 0: an error
        std::string answer;  // the body, or the error
    } cases[] = {
        {"binary body", "/take", binary, "application/octet-stream", 422, "refused"},
        {"empty body", "/take", "", "text/plain", 422, "refused"},
        {"redirect", "/moved", "x", "application/octet-stream", 303, ""},
        {"a type that would add a header", "/take", "x", "text/plain\r\nX-Evil: 1", 0,
         "malformed content type"},
    };
    // The number of requests that should have reached the server so far; it grows with each case
    // except one refused before sending.
    size_t reached = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        const HttpResponse r =
            finish(client, [&](HttpCallback cb) { return client.post(url(c.path), c.body, c.type, cb); });
        EXPECT_EQ(r.isError, c.status == 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(c.status ? r.body : r.error, c.answer);
        std::lock_guard lock(mutex);
        if (c.status == 0) {
            EXPECT_EQ(seen.size(), reached) << "nothing is sent";
            continue;
        }
        // Had the client followed /moved to /take, that handler would have added a second entry
        // and the count would be one too high. The check is fatal because back() below needs a
        // non-empty list.
        ASSERT_EQ(seen.size(), ++reached) << "one request, no redirect followed";
        EXPECT_TRUE(seen.back().body == c.body)
            << "the body as sent, " << seen.back().body.size() << " bytes";
        EXPECT_EQ(seen.back().type, c.type);
        EXPECT_FALSE(seen.back().expect);
    }
}

// The time limit runs on the clock the client is given (the game's time), whatever the real time: a
// request past it ends at once, and an answer that came in after it is dropped.
TEST_F(HttpTest, TheTimeLimitRunsOnTheClientsClock) {
    double now = 0;
    // The clock reads the variable by reference, so each assignment to now takes effect at the
    // client's next look at the time, with no real waiting.
    HttpClient client([&now] { return now; });
    const struct {
        const char* label;
        std::string path;
        double limitMs;
        double giveUpAt;  // on the client's clock
    } cases[] = {
        {"a slow answer", "/slow", 1000, 1000},
        {"headers, then silence", "/stall", 500, 500},
        {"no limit given takes the default", "/slow", 0, HttpOptions{}.timeoutMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        now = 0;
        Outcome o;
        // A limit of 0 does not mean unlimited: the third case expects it to end at the default
        // timeoutMs.
        client.get(url(c.path), o.record(), withTimeout(c.limitMs));
        // One millisecond short of the limit nothing may end, over 20 polls and some 40 ms of real
        // time. At exactly the limit a single poll has to deliver the time-out, so the bound is
        // inclusive.
        now = c.giveUpAt - 1;
        for (int i = 0; i < 20; ++i) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(o.calls, 0) << "ended before its time";
        now = c.giveUpAt;
        client.poll();
        ASSERT_EQ(o.calls, 1);
        EXPECT_TRUE(o.last.isError);
        EXPECT_EQ(o.last.error, "timeout");
        EXPECT_EQ(client.pending(), 0u);
    }
    // The answer is there, but only looked at once the limit has passed.
    now = 0;
    Outcome late;
    client.get(url("/hello"), late.record(), withTimeout(100));
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 300 ms passed in real time while the client's clock stood at 0. This poll meets an
    // answer and an expired limit together, and the limit wins.
    now = 100;
    client.poll();
    ASSERT_EQ(late.calls, 1);
    EXPECT_EQ(late.last.error, "timeout");
    EXPECT_TRUE(late.last.body.empty());
    // Within its limit the same request comes through.
    Outcome inTime;
    // The clock still reads 100 and does not move again, so no time passes for this request. It
    // succeeds because its limit counts from its own start, not from zero.
    client.get(url("/hello"), inTime.record(), withTimeout(100));
    ASSERT_TRUE(pollUntil(client, [&] { return inTime.calls > 0; }));
    EXPECT_EQ(inTime.last.body, "hello");
}

// Cancelling only marks the end: cancel() returns true once, the "cancelled" error arrives with
// the next poll, and until then the request counts as over, so a second cancel() already returns
// false.
TEST_F(HttpTest, CancelledRequestNeverSucceeds) {
    for (bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "while the server answers" : "before the first poll");
        HttpClient client;
        Outcome o;
        const int seen = slowStarted_;
        HttpRequestId id = client.get(url("/slow"), o.record());
        if (inFlight) {
            ASSERT_TRUE(pollUntil(client, [&] { return slowStarted_ > seen; }));
        }
        EXPECT_TRUE(client.cancel(id));
        EXPECT_EQ(o.calls, 0) << "cancel() must not call back itself";
        EXPECT_FALSE(client.cancel(id));
        client.poll();
        ASSERT_EQ(o.calls, 1);
        EXPECT_TRUE(o.last.isError);
        EXPECT_EQ(o.last.error, "cancelled");
        EXPECT_EQ(client.pending(), 0u);
        // After delivery the id is no longer known, and cancelling it is a harmless false. The
        // extra poll below shows that this attempt causes no second callback.
        EXPECT_FALSE(client.cancel(id));
        client.poll();
        EXPECT_EQ(o.calls, 1);
    }
}

TEST_F(HttpTest, DownloadReplacesTargetOnSuccess) {
    const fs::path target = dir_ / "level.json";
    std::ofstream(target) << "old";
    HttpClient client;
    HttpResponse r =
        finish(client, [&](HttpCallback cb) { return client.download(url("/file"), target, cb); });
    EXPECT_FALSE(r.isError) << r.error;
    EXPECT_EQ(r.status, 200);
    // On success the response names the file written; on failure this field is empty, as the next
    // test checks.
    EXPECT_EQ(r.file, target);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(readFile(target), "new contents");
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"level.json"});
}

TEST_F(HttpTest, FailedDownloadLeavesTargetAndNoTemporaryFile) {
    struct Case {
        const char* label;
        std::string url;
        HttpOptions opts;
        bool cancelInFlight;
        std::string error;  // empty: any non-empty reason
    };
    // Unlike with get(), a status of 404 or 500 is an error for a download: the server's error
    // page must not replace the file.
    const std::vector<Case> cases = {
        {"404", url("/missing"), {}, false, ""},
        {"500", url("/fail"), {}, false, ""},
        {"over cap", url("/chunked/4096"), withCap(1024), false, "too large"},
        {"time-out", url("/slow"), withTimeout(100), false, "timeout"},
        {"cancelled", url("/slow"), {}, true, "cancelled"},
        {"unreachable port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/file", {}, false, ""},
    };
    const fs::path target = dir_ / "level.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(target) << "old";
        HttpClient client;
        const int seen = slowStarted_;
        HttpResponse r = finish(client, [&](HttpCallback cb) {
            HttpRequestId id = client.download(c.url, target, cb, c.opts);
            if (c.cancelInFlight) {
                // Polls until the server has the request, inside the start step. finish()
                // afterwards still requires that no callback has run, so neither these polls nor
                // cancel() may have delivered anything.
                EXPECT_TRUE(pollUntil(client, [&] { return slowStarted_ > seen; }));
                client.cancel(id);
            }
            return id;
        });
        EXPECT_TRUE(r.isError);
        expectReason(r, c.error);
        EXPECT_TRUE(r.file.empty());
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(listDir(dir_), std::vector<std::string>{"level.json"});
    }
}

// One byte a second is below any useful speed: the low-speed limit ends it, and no poll waits on the server.
TEST_F(HttpTest, ADrippingServerIsCutOffWhileEveryPollReturnsAtOnce) {
    for (bool asDownload : {false, true}) {
        SCOPED_TRACE(asDownload ? "download" : "get");
        const fs::path target = dir_ / "ad.png";
        std::ofstream(target) << "old";
        HttpClient client;
        Outcome o;
        // The drip sends about one byte a second, far below 16, and one second of that is enough
        // to end it. The overall time limit stays at its default, and the low-speed cut-off
        // reports the same "timeout".
        HttpOptions opts{.lowSpeedBytesPerSecond = 16, .lowSpeedSeconds = 1};
        if (asDownload)
            client.download(url("/drip"), target, o.record(), opts);
        else
            client.get(url("/drip"), o.record(), opts);
        // Keeps the longest poll and not an average, since a single blocked poll would stall a
        // frame and could be hidden among many quick ones.
        auto slowestPoll = std::chrono::steady_clock::duration::zero();
        ASSERT_TRUE(pollUntil(client, [&] {
            const auto start = std::chrono::steady_clock::now();
            client.poll();
            slowestPoll = std::max(slowestPoll, std::chrono::steady_clock::now() - start);
            return o.calls > 0;
        }));
        EXPECT_TRUE(o.last.isError);
        EXPECT_EQ(o.last.error, "timeout");
        EXPECT_TRUE(o.last.body.empty());
        // A poll that waited on the server would take about the drip's second; a loaded machine under the
        // sanitizers can still take tens of milliseconds for a poll that does not wait.
        EXPECT_LT(slowestPoll, std::chrono::milliseconds(250));
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(listDir(dir_), std::vector<std::string>{"ad.png"});
    }
}

TEST_F(HttpTest, APictureDownloadReplacesTheOldOneOnlyWithAWholePicture) {
    struct Case {
        const char* label;
        std::string path;
        std::string error;  // empty: succeeds
    };
    // The "?" stands for an error whose wording is not checked; the other reasons must match
    // exactly.
    const std::vector<Case> cases = {
        {"a PNG", "/png", ""},
        {"not a picture", "/file", "not a picture"},
        {"a PNG cut short", "/png-cut-short", "?"},
        {"a stall", "/stall", "timeout"},
    };
    const fs::path target = dir_ / "ad.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(target) << "old";
        HttpClient client;
        // The 500 ms limit ends the stall well within the five seconds pollUntil allows.
        // pictureOnly makes the contents count too: /file answers 200 with complete text and is
        // still refused.
        HttpOptions opts{.timeoutMs = 500, .pictureOnly = true};
        HttpResponse r =
            finish(client, [&](HttpCallback cb) { return client.download(url(c.path), target, cb, opts); });
        EXPECT_EQ(r.isError, !c.error.empty()) << r.error;
        if (c.error != "?") {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(readFile(target), c.error.empty() ? pngBytes() : "old");
        EXPECT_EQ(listDir(dir_), std::vector<std::string>{"ad.png"});
    }
}

// The call itself still returns a request and the failure comes through the callback like any
// other. The missing directory is not created on the way.
TEST_F(HttpTest, DownloadIntoMissingDirectoryFailsAtPoll) {
    HttpClient client;
    HttpResponse r = finish(client, [&](HttpCallback cb) {
        return client.download(url("/file"), dir_ / "absent" / "x.json", cb);
    });
    EXPECT_TRUE(r.isError);
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(HttpTest, CallbacksMayStartAndCancelRequests) {
    HttpClient client;
    Outcome slow, chained, first;
    int retries = 0;
    // Captures itself by reference so it can hand itself on, and must therefore outlive its
    // deliveries. Every delivery queues another refused request, so a poll that ran until nothing
    // was left would go through all of them at once.
    HttpCallback retryForever = [&](const HttpResponse&) {
        // Bounded, so that a poll that keeps delivering fails the test instead of hanging it.
        if (++retries < 100) client.get("file:///etc/passwd", retryForever);
    };
    HttpRequestId slowId = client.get(url("/slow"), slow.record());
    // Runs inside poll(), so the two new requests and the cancellation change the client's list of
    // requests while that poll is still delivering.
    client.get(url("/hello"), [&](const HttpResponse& r) {
        first.record()(r);
        client.get(url("/file"), chained.record());
        client.cancel(slowId);
        client.get("file:///etc/passwd", retryForever);
    });
    ASSERT_TRUE(pollUntil(client, [&] { return first.calls > 0; }));
    EXPECT_EQ(first.last.body, "hello");
    // What the callback started or cancelled is delivered by later polls, and each poll returns.
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(slow.calls, 0);
    // One poll delivers what was waiting when it began: the refused request and the cancelled one.
    // The retry queued during this poll waits for the next, which is why retries is 1 and not 100.
    client.poll();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(slow.calls, 1);
    EXPECT_EQ(slow.last.error, "cancelled");
    ASSERT_TRUE(pollUntil(client, [&] { return chained.calls > 0; }));
    EXPECT_FALSE(chained.last.isError) << chained.last.error;
    EXPECT_EQ(chained.last.body, "new contents");
}

TEST_F(HttpTest, DestructionAbandonsRequestsSilently) {
    const fs::path target = dir_ / "level.json";
    std::ofstream(target) << "old";
    // Declared outside the block so that it outlives the client; a callback made from the
    // destructor would still be counted.
    Outcome o;
    {
        HttpClient client;
        client.download(url("/slow"), target, o.record());
        client.get(url("/slow"), o.record());
        client.get("file:///etc/passwd", o.record());
        // Waits until both slow requests are being served, so the client is destroyed with a
        // download and a get truly in flight.
        ASSERT_TRUE(pollUntil(client, [&] { return slowStarted_ >= 2; }));
        EXPECT_EQ(o.calls, 1);  // only the refused scheme was delivered; the transfers are still running
        // Never polled after this, so the client also goes away holding a request that has had no
        // chance to finish.
        client.get(url("/hello"), o.record());
    }
    // Still the one delivery from before: destruction reports neither success nor "cancelled", and
    // the unfinished download leaves the target and its directory as they were.
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"level.json"});
}

}  // namespace
