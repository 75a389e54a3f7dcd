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
#include <unordered_map>
#include <vector>

#include "ads.h"
#include "boards.h"
#include "clock.h"
#include "config.h"
#include "connection.h"
#include "storage.h"
#include "verifier.h"

namespace service {

struct Loop;
struct PlaysSubmit;

// Work for a database thread: a step of a submit, or the fetch of a bundle of plays.
struct Job {
    Row row;  // its address included
    std::string submitId;
    Step step = Step::Whole;
    std::shared_ptr<const Plays> plays;
    std::string refusal;                  // Step::Log
    std::shared_ptr<PlaysSubmit> proving;  // Step::Commit: the submit whose plays were proven
    std::string fetchId;                  // not empty: fetch this bundle of plays instead
    std::chrono::steady_clock::time_point taken;
    Loop* loop = nullptr;  // null for a log line, which nobody waits for
    Connection* connection = nullptr;
    // Cleared on the loop when the client hangs up; a worker then skips the score it has not begun.
    std::shared_ptr<std::atomic<bool>> alive;
};

// A submit with plays between its admission and its commit: its plays are being played again. Every
// request for it (a retry with the same submit id included) is answered with its outcome.
struct PlaysSubmit {
    Job job;                   // what was admitted
    std::vector<Job> waiters;  // the requests to answer, the first one's included
    std::string key;           // its jobs' key in a shared job table
    std::mutex mutex;  // over the verdicts, which the verifier threads fill in
    std::vector<PlayVerdict> verdicts;
    size_t left = 0;  // verdicts still to come
    std::chrono::steady_clock::time_point started;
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
    // A line of the submit log that nobody waits for.
    void log(Job job);
    void finished() { inflight_.fetch_sub(1); }

  private:
    void work(Storage& storage);
    void fetch(Storage& storage, Job& job);
    void afterSubmit(Job& job, Submission& submission);
    void reloadLists(Storage& storage);
    void reloader();

    // Proving plays (verification.cpp).
    bool startVerifiers(std::string& error);
    void stopVerifiers();
    void verify(std::shared_ptr<PlaysSubmit> submit);
    void verdict(const std::shared_ptr<PlaysSubmit>& submit, size_t index, PlayVerdict v);
    void judge(const std::shared_ptr<PlaysSubmit>& submit);
    void commit(const std::shared_ptr<PlaysSubmit>& submit, Proof proof);
    void answerAll(const std::shared_ptr<PlaysSubmit>& submit, int status, const std::string& body);
    void jobTable();
    bool joinVerification(Job& job);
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

    // Submits whose plays are being proven, by submit id (those without one are not found again).
    std::mutex provingMutex_;
    std::unordered_map<std::string, std::shared_ptr<PlaysSubmit>> proving_;
    std::atomic<size_t> playsWaiting_{0};
    bool verifierFound_ = false;
    std::unique_ptr<VerifierPool> verifiers_;
    // With a shared database the plays go through its job table, served by this thread.
    std::thread jobTableThread_;
    std::unique_ptr<Storage> jobTableStorage_;
    std::mutex jobTableMutex_;
    std::condition_variable jobTableWake_;
    bool jobTableStop_ = false;
    std::vector<std::shared_ptr<PlaysSubmit>> jobsToAdd_;
    std::vector<std::pair<int64_t, PlayVerdict>> verdictsToWrite_;
    std::atomic<int> jobsRunning_{0};
    bool verifiersStopped_ = false;

    std::unique_ptr<Storage> reloaderStorage_;
    std::thread reloaderThread_;
    std::mutex reloaderMutex_;
    std::condition_variable reloaderWake_;
    bool reloaderStop_ = false;
};

}  // namespace service
