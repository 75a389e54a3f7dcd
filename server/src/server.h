// The HTTP side: event loops sharing the port, a small pool of database workers and the list reloader.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ads.h"
#include "boards.h"
#include "clock.h"
#include "config.h"
#include "connection.h"
#include "storage.h"

namespace service {

struct Loop;

struct Job {
    Row row;
    std::string address;
    std::string submitId;
    std::chrono::steady_clock::time_point taken;
    Loop* loop = nullptr;
    Connection* connection = nullptr;
    // Cleared on the loop when the client hangs up; a worker then skips the score it has not begun.
    std::shared_ptr<std::atomic<bool>> alive;
};

class Service {
  public:
    explicit Service(Config config);
    ~Service();
    bool start(std::string& error);
    int port() const { return port_; }
    // Stops taking connections, answers every submit already taken, then ends the threads: within
    // kStopSeconds whatever the database does.
    void stop();
    static constexpr int kStopSeconds = 10;

    // Used by the loops.
    const Config& config() const { return config_; }
    Boards& boards() { return boards_; }
    AdsConfig& ads() { return *ads_; }
    const Clock& clock() const { return clock_; }
    ConnectionLimits& limits() { return limits_; }
    bool trustedProxy(const std::string& address) const;
    bool enqueue(Job job);
    void finished() { inflight_.fetch_sub(1); }

  private:
    void work(Storage& storage);
    void reloadLists(Storage& storage);
    void reloader();
    bool openSocket(int& fd, std::string& error);
    bool portTaken(std::string& error);

    Config config_;
    Clock clock_;
    Boards boards_;
    std::unique_ptr<AdsConfig> ads_;
    std::vector<std::unique_ptr<Loop>> loops_;
    ConnectionLimits limits_;
    int port_ = 0;

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::atomic<int> inflight_{0};
    std::vector<std::thread> workers_;
    std::vector<std::unique_ptr<Storage>> workerStorage_;

    std::unique_ptr<Storage> reloaderStorage_;
    std::thread reloaderThread_;
    std::mutex reloaderMutex_;
    std::condition_variable reloaderWake_;
    bool reloaderStop_ = false;
};

}  // namespace service
