// gemfall-service-load: the benchmark's own client. "rate" sends list requests (and some submits) at a fixed
// rate over keep-alive connections and reports latency percentiles; "submits" measures submits per second;
// "flood" holds many slow and idle connections from one address while other clients ask for lists;
// "verified" POSTs submits with the genuine plays that prove them. Every submit comes from an address of
// its own (through X-Forwarded-For) and carries a submit id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port, const char* from = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A service that stops answering counts as a failure rather than stalling the run.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One request on a keep-alive connection, a POST when it has a body; the status, or 0 when the
// connection failed.
int exchange(int& fd, int port, const std::string& target, const std::string& headers = "",
             const std::string* body = nullptr) {
    if (fd < 0) fd = connectTo(port);
    if (fd < 0) return 0;
    std::string req = (body ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (body)
        req += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body->size()) +
               "\r\n\r\n" + *body;
    else
        req += "\r\n";
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
        close(fd);
        fd = -1;
        return 0;
    }
    std::string in;
    char buf[65536];
    size_t need = std::string::npos;
    while (need == std::string::npos || in.size() < need) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(fd);
            fd = -1;
            return 0;
        }
        in.append(buf, n);
        size_t end = in.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
            const char* cl = strcasestr(in.c_str(), "Content-Length:");
            need = end + 4 + (cl ? std::strtoul(cl + 15, nullptr, 10) : 0);
        }
    }
    return std::atoi(in.c_str() + 9);
}

// Where this run's submits seem to come from and what their ids are: every submit its own address and
// its own id, as from many players, so each one takes the rate limit's path and stores its id.
const uint32_t kRunBase = static_cast<uint32_t>(std::random_device{}());

std::string submitTarget(long n, int64_t score = -1) {
    // Random-looking like the game's, so the ids do not fall in order into their index.
    uint64_t h = (static_cast<uint64_t>(kRunBase) << 32 | static_cast<uint32_t>(n)) * 0x9E3779B97F4A7C15ull;
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull);
    return "/api/getphone/sendscore.php?appid=10002&username=Load" + std::to_string(n % 100000) +
           "&score=" + std::to_string(score >= 0 ? score : (n * 7919L) % 1000000) +
           "&platform=Linux&devicename=Bench&phone=0&telco=Wifi&resolution=1280x720&type=1&submit_id=" + id;
}

// Read by the service only from a trusted proxy (the benchmark starts it with --trusted-proxy 127.0.0.1).
std::string forwardedFor(long n) {
    uint32_t a = (kRunBase + static_cast<uint32_t>(n)) & 0xFFFFFF;
    return "X-Forwarded-For: 10." + std::to_string(a >> 16) + "." + std::to_string((a >> 8) & 255) + "." +
           std::to_string(a & 255) + "\r\n";
}
const char* const kList = "/api/getphone/getscore.php?appid=10002&type=1&oldscore=0&time=0";

void printLatencies(const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
    std::printf("  %-8s %6zu: p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n", what, v.size(),
                at(0.50), at(0.99), at(0.999), v.back());
}

int rate(int port, int rps, int seconds, int submitEvery) {
    const int connections = 32;
    const long total = static_cast<long>(rps) * seconds;
    std::vector<double> latencies(total, -1);
    std::atomic<long> failures{0};
    auto start = Clock::now() + std::chrono::milliseconds(200);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            int fd = -1;
            for (long i = c; i < total; i += connections) {
                // Latency is counted from when the request was due, so a stall is not hidden by waiting.
                auto due = start + std::chrono::microseconds(i * 1000000L / rps);
                std::this_thread::sleep_until(due);
                bool isSubmit = submitEvery > 0 && i % submitEvery == 0;
                int status = isSubmit ? exchange(fd, port, submitTarget(i), forwardedFor(i))
                                      : exchange(fd, port, kList);
                if (status != 200) ++failures;
                latencies[i] = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
            }
            if (fd >= 0) close(fd);
        });
    for (auto& t : threads) t.join();
    std::vector<double> lists, submits;
    for (long i = 0; i < total; ++i)
        (submitEvery > 0 && i % submitEvery == 0 ? submits : lists).push_back(latencies[i]);
    const std::string submitsMixed =
        submitEvery > 0 ? "every " + std::to_string(submitEvery) + "th a submit" : "no submits";
    std::printf("%ld requests at %d/s, %s, %ld failures\n", total, rps, submitsMixed.c_str(),
                failures.load());
    printLatencies("all", latencies);
    printLatencies("lists", lists);
    printLatencies("submits", submits);
    return failures == 0 ? 0 : 1;
}

// Submits as fast as `connections` clients can send them, each from its own address with the limit on.
// Prints the rate of every ten seconds, so a rate that falls as the tables fill shows.
int submits(int port, int seconds, int connections) {
    std::atomic<long> ok{0}, failed{0}, next{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&] {
            int fd = -1;
            while (!stop) {
                long n = next++;
                (exchange(fd, port, submitTarget(n), forwardedFor(n)) == 200 ? ok : failed)++;
            }
            if (fd >= 0) close(fd);
        });
    long before = 0, slowest = -1;
    for (int t = 10; t <= seconds; t += 10) {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        long now = ok.load();
        std::printf("  %3d s: %.0f submits a second\n", t, (now - before) / 10.0);
        std::fflush(stdout);
        slowest = slowest < 0 ? now - before : std::min(slowest, now - before);
        before = now;
    }
    if (seconds % 10) std::this_thread::sleep_for(std::chrono::seconds(seconds % 10));
    stop = true;
    for (auto& t : threads) t.join();
    std::printf(
        "submits: %.0f per second over %d s and %d connections, slowest ten seconds %.0f per second, "
        "each from its own address with the limit on (%ld failed)\n",
        static_cast<double>(ok) / seconds, seconds, connections, slowest / 10.0, failed.load());
    return 0;
}

// A genuine play's bundle, and the score it proves.
struct Plays {
    std::string bundle;
    int64_t score = 0;
};

// Every replay file of `folder` as a bundle of that one play (see docs/replay-format.md), in name order.
std::vector<Plays> readPlays(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".gfr") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Plays> out;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string replay((std::istreambuf_iterator<char>(in)), {});
        if (replay.size() < 48) continue;
        Plays p;
        std::memcpy(&p.score, replay.data() + 24, sizeof p.score);  // the recorded outcome's score
        const uint32_t length = static_cast<uint32_t>(replay.size());
        p.bundle = std::string("GFPB\x01\x01\x00", 7);
        for (int i = 0; i < 4; ++i) p.bundle += static_cast<char>(length >> (8 * i) & 0xff);
        p.bundle += replay;
        out.push_back(std::move(p));
    }
    return out;
}

// Verified submits: `connections` clients POST the plays of `folder`, each play once, each submit from its
// own address with its own id, for `seconds` or until the plays run out.
int verified(int port, int seconds, int connections, const std::string& folder) {
    const std::vector<Plays> plays = readPlays(folder);
    if (plays.empty()) {
        std::fprintf(stderr, "gemfall-service-load: no replay files in %s\n", folder.c_str());
        return 2;
    }
    std::atomic<long> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> latencies;
    std::map<int, long> statuses;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&] {
            int fd = -1;
            for (long n; !stop && (n = next++) < static_cast<long>(plays.size());) {
                const auto sent = Clock::now();
                const int status =
                    exchange(fd, port, submitTarget(n, plays[n].score), forwardedFor(n), &plays[n].bundle);
                std::lock_guard lock(mutex);
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                ++statuses[status];
            }
            if (fd >= 0) close(fd);
        });
    while (Clock::now() - start < std::chrono::seconds(seconds) && next < static_cast<long>(plays.size()))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("verified submits: %zu in %.1f s over %d connections, %.1f a second; answers:",
                latencies.size(), elapsed, connections, static_cast<double>(latencies.size()) / elapsed);
    for (const auto& [status, count] : statuses) std::printf(" %d x%ld", status, count);
    std::printf("\n");
    printLatencies("submits", latencies);
    return statuses.size() == 1 && statuses.begin()->first == 200 ? 0 : 1;
}

// One address (127.0.0.2), or `addresses` of 127.1/16, hold `count` connections, half of them idle and
// half sending a byte every 3 s, and open again any that the service closes. Meanwhile six clients from
// 127.0.0.1 ask for the all-time list, each on a connection of its own as the game does, for `seconds`.
int flood(int port, int count, int seconds, int addresses) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::atomic<bool> stop{false};
    std::atomic<long> reopened{0};
    std::thread attacker([&] {
        std::vector<int> fds(count, -1);
        while (!stop) {
            for (int i = 0; i < count && !stop; ++i) {
                if (fds[i] >= 0) {
                    pollfd p{fds[i], POLLIN, 0};
                    char c;
                    if (poll(&p, 1, 0) > 0 && recv(fds[i], &c, 1, MSG_DONTWAIT) <= 0) {
                        close(fds[i]);
                        fds[i] = -1;
                    }
                }
                if (fds[i] < 0) {
                    int a = i % addresses;
                    std::string from = addresses <= 1 ? "127.0.0.2"
                                                      : "127.1." + std::to_string(a / 250) + "." +
                                                            std::to_string(1 + a % 250);
                    fds[i] = connectTo(port, from.c_str());
                    ++reopened;
                }
                if (fds[i] >= 0 && i % 2 == 1) send(fds[i], "G", 1, MSG_NOSIGNAL);
            }
            for (int t = 0; t < 30 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : fds)
            if (fd >= 0) close(fd);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::mutex mutex;
    std::vector<double> latencies;
    long unanswered = 0;
    std::vector<std::thread> clients;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int c = 0; c < 6; ++c)
        clients.emplace_back([&] {
            while (Clock::now() < end) {
                auto sent = Clock::now();
                int fd = -1;
                int status = exchange(fd, port, kList);
                if (fd >= 0) close(fd);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                std::lock_guard lock(mutex);
                if (status == 200)
                    latencies.push_back(ms);
                else
                    ++unanswered;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    for (auto& t : clients) t.join();
    stop = true;
    attacker.join();
    std::sort(latencies.begin(), latencies.end());
    long total = static_cast<long>(latencies.size()) + unanswered;
    long inTime = std::upper_bound(latencies.begin(), latencies.end(), 100.0) - latencies.begin();
    double p99 =
        latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    std::printf(
        "flood of %d connections from %d addresses (%ld opened in all): %ld requests, "
        "%.2f %% answered within 100 ms, %ld unanswered, p99 %.3f ms\n",
        count, std::max(addresses, 1), reopened.load(), total, total ? 100.0 * inTime / total : 0.0,
        unanswered, p99);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "rate")
        return rate(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc >= 5 && std::string(argv[1]) == "submits")
        return submits(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 6 && std::string(argv[1]) == "verified")
        return verified(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (argc >= 5 && std::string(argv[1]) == "flood")
        return flood(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     argc >= 6 ? std::atoi(argv[5]) : 1);
    std::fprintf(stderr,
                 "usage: gemfall-service-load rate PORT RPS SECONDS SUBMIT_EVERY\n"
                 "       gemfall-service-load submits PORT SECONDS CONNECTIONS\n"
                 "       gemfall-service-load flood PORT CONNECTIONS SECONDS [ADDRESSES]\n"
                 "       gemfall-service-load verified PORT SECONDS CONNECTIONS PLAYS_FOLDER\n");
    return 2;
}
