// Where scores live: one interface, an SQLite file for one machine and PostgreSQL for many instances.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service {

struct Row {
    int64_t id = 0;
    std::string name;
    int64_t score = 0;
    int64_t at = 0;  // seconds since the epoch, by the service's clock
    std::string location;
    std::string device;
    std::string platform;
};

// Repeat: a submit id already stored, so the score was taken before and nothing new is written.
enum class Outcome { Stored, Repeat, Limited, Unavailable };

struct Submission {
    Row row;
    std::string address;
    std::string submitId;  // empty: the client sent none
    Outcome outcome = Outcome::Unavailable;
};

// How long the rate limit and the submit ids remember a submit. A retry of the same score comes from the
// same run of the game, so a day covers it with room to spare.
inline constexpr int64_t kLimitWindowSeconds = 60;
inline constexpr int64_t kSubmitIdSeconds = 86400;

// One connection; each thread that talks to the database holds its own.
class Storage {
  public:
    virtual ~Storage() = default;
    // Stores each row (its id filled in) unless its submit id is already known, or its address has already
    // sent `limitPerMinute` scores in the last minute (0: no limit), all in one transaction: a busy service
    // pays for one sync, not one per score. Stored and Repeat are only set once the commit is durable; if
    // anything fails, every outcome is Unavailable.
    virtual void submit(std::vector<Submission>& batch, int limitPerMinute) = 0;
    // Drops the rate-limit records and submit ids that have aged out by `now`, at once or with the next
    // submit.
    virtual void forget(int64_t now) = 0;
    // Upkeep that must not hold up a submit, done often on a connection that takes no submits.
    virtual void tidy() {}
    // The best `limit` rows since `since`, best first, equal scores by the earlier one. False when the
    // database cannot be reached.
    virtual bool top(int64_t since, int limit, std::vector<Row>& out) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://"); nothing for any other form. Opening does not
// fail on an unreachable server: the connection is retried on each use.
std::unique_ptr<Storage> openStorage(const std::string& url, std::string& error);
bool isSharedDatabase(const std::string& url);

std::unique_ptr<Storage> openSqlite(const std::string& path, std::string& error);
std::unique_ptr<Storage> openPostgres(const std::string& url, std::string& error);

// A fault that repeats with every request (a full disk, a lost server) is written once, then at most once
// every ten seconds with the count of the lines left out, so the log cannot fill the disk it complains of.
class FaultLog {
  public:
    explicit FaultLog(std::string source) : source_(std::move(source)) {}
    void report(const std::string& message);

  private:
    std::string source_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    bool written_ = false;
    long held_ = 0;
};

}  // namespace service
