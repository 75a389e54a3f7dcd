// Arbitrary bytes as a server's whole answer, fed by a listener on 127.0.0.1 to every connection the HTTP
// client makes for one input (so redirects come back to it), as a GET or as a download over an older file.
// The first byte picks the request; in the rest, "$PORT" becomes the listener's port and "$OTHER" a second
// listener's, so that an input can redirect within its own origin or leave it. Checked: one callback, no
// body on an error, no body past the cap, a download that replaces the old file only with a 2xx answer and
// leaves no temporary file, and no connection to the other listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "platform/http.h"

namespace {

namespace fs = std::filesystem;

int listenOn(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fuzz_support::fail("no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        fuzz_support::fail("cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

// Reads the request up to its blank line (or what comes within a moment), answers with the current
// bytes and hangs up.
class Listener {
  public:
    Listener() : fd_(listenOn(port_)), other_(listenOn(otherPort_)) {
        std::thread([this] { run(); }).detach();
    }
    int port() const { return port_; }
    int otherPort() const { return otherPort_; }
    void answerWith(std::string bytes) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(bytes);
    }
    // Connections made to the other port: a redirect there must never be followed.
    int otherVisits() const { return otherVisits_; }

  private:
    void run() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {other_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) <= 0) continue;
            if (fds[1].revents & POLLIN) {
                int c = ::accept4(other_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) ++otherVisits_, ::close(c);
            }
            if (!(fds[0].revents & POLLIN)) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[2048];
            pollfd in{c, POLLIN, 0};
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   ::poll(&in, 1, 200) > 0) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string answer;
            {
                std::lock_guard lock(mutex_);
                answer = answer_;
            }
            for (size_t sent = 0; sent < answer.size();) {
                ssize_t n = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    int port_ = 0, otherPort_ = 0;
    int fd_, other_;
    std::mutex mutex_;
    std::string answer_;
    std::atomic<int> otherVisits_{0};
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener& listener = *new Listener;  // never destroyed: its thread runs until the process ends
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    answer = replaceAll(std::move(answer), "$OTHER", std::to_string(listener.otherPort()));
    answer = replaceAll(std::move(answer), "$PORT", std::to_string(listener.port()));
    listener.answerWith(answer);

    const bool asDownload = pick & 1;
    platform::HttpOptions opts;
    opts.maxBodyBytes = (pick & 2) ? 64 : 4096;
    opts.followRedirects = !(pick & 4);
    opts.pictureOnly = asDownload && (pick & 8);
    opts.timeoutMs = 2000;
    const fs::path dir = fuzz_support::documentsDir();
    const fs::path target = dir / "answer.sys";
    { std::ofstream(target, std::ios::binary) << "old"; }

    const int visitsBefore = listener.otherVisits();
    int calls = 0;
    platform::HttpResponse last;
    {
        platform::HttpClient client;
        const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/list";
        auto record = [&](const platform::HttpResponse& r) {
            ++calls;
            last = r;
        };
        if (asDownload)
            client.download(url, target, record, opts);
        else
            client.get(url, record, opts);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (calls == 0 && std::chrono::steady_clock::now() < giveUp) {
            client.poll();
            if (calls == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (calls == 0) fuzz_support::fail("no answer within the time limit");
        client.poll();
    }
    if (calls != 1) fuzz_support::fail("the callback ran more than once");
    if (last.isError && (!last.body.empty() || last.error.empty()))
        fuzz_support::fail("an error with a body or without a reason");
    if (last.body.size() > opts.maxBodyBytes) fuzz_support::fail("a body past the cap");
    if (listener.otherVisits() != visitsBefore) fuzz_support::fail("a redirect to another port was followed");
    if (asDownload) {
        if (!last.body.empty()) fuzz_support::fail("a download with a body");
        const std::string now = readFile(target);
        if (last.isError || last.status < 200 || last.status > 299) {
            if (now != "old") fuzz_support::fail("a failed download changed the old file");
        } else if (last.file != target) {
            fuzz_support::fail("a download that succeeded names another file");
        }
        if (now.size() > opts.maxBodyBytes && now != "old") fuzz_support::fail("a file past the cap");
    }
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path() != target) fuzz_support::fail("a temporary file was left behind");
    return 0;
}
