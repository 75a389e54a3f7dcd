// Where scores live: one interface, an SQLite file for one machine and PostgreSQL for many instances.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plays.h"
#include "verifier.h"

namespace service {

// What a row's plays are: none, stored as sent (verification off), or proven by replaying them.
enum class Proof { None, Recorded, Verified };

struct Row {
    int64_t id = 0;
    std::string name;
    int64_t score = 0;
    int64_t at = 0;  // seconds since the epoch, by the service's clock
    std::string location;
    std::string device;
    std::string platform;
    std::string address;   // the client's, for moderation; never shown
    std::string replayId;  // its plays' id, empty when it has none
    Proof proof = Proof::None;
};

// Repeat: a submit id already stored, so the score was taken before and nothing new is written.
// Admitted: counted against the rate limit, its plays may now be verified. Duplicate: one of its plays
// is already part of a listed row.
enum class Outcome { Stored, Repeat, Limited, Unavailable, Admitted, Duplicate, Logged };

// A submit without plays is stored in one step. One with plays is first admitted (the rate limit, a known
// submit id), then verified, then committed with its plays; a refusal is only logged.
enum class Step { Whole, Admit, Commit, Log };

struct Submission {
    Row row;
    std::string submitId;  // empty: the client sent none
    Step step = Step::Whole;
    std::shared_ptr<const Plays> plays;  // Commit: stored with the row
    std::string refusal;                 // Log: what came of it, for the submit log
    Outcome outcome = Outcome::Unavailable;
};

// One line of the submit log, which moderation reads.
struct SubmitRecord {
    int64_t at = 0;
    int64_t rowId = 0;  // 0: no row
    std::string outcome;
    std::string name;
    int64_t score = 0;
};

// A play waiting in the job table of a shared database, as a verifier thread took it.
struct TakenJob {
    int64_t id = 0;
    std::string play;
};

// A finished job: which submit it belongs to, its place there and its verdict.
struct FinishedJob {
    std::string submitKey;
    int position = 0;
    PlayVerdict verdict;
};

// How long the rate limit and the submit ids remember a submit. A retry of the same score comes from the
// same run of the game, so a day covers it with room to spare.
inline constexpr int64_t kLimitWindowSeconds = 60;
inline constexpr int64_t kSubmitIdSeconds = 86400;
inline constexpr int64_t kSubmitLogSeconds = 30 * 86400;
// A row's plays are kept while it can still be in a list: today and this week end within 8 days, and the
// all-time list is the best 100.
inline constexpr int64_t kPlaysKeptSeconds = 8 * 86400;

// One connection; each thread that talks to the database holds its own.
class Storage {
  public:
    virtual ~Storage() = default;
    // Stores each row (its id filled in) unless its submit id is already known, or its address has already
    // sent `limitPerMinute` scores in the last minute (0: no limit), all in one transaction: a busy service
    // pays for one sync, not one per score. Stored and Repeat are only set once the commit is durable; if
    // anything fails, every outcome is Unavailable.
    virtual void submit(std::vector<Submission>& batch, int limitPerMinute) = 0;
    // Drops the rate-limit records, submit ids and submit log lines that have aged out by `now`, at once or
    // with the next submit. Called every second on a submitting connection.
    virtual void forget(int64_t now) = 0;
    // Upkeep that must not hold up a submit, done often on a connection that takes no submits. Once an hour
    // of `now` the plays of rows that have left every list are deleted, here or, where one connection
    // alone writes (SQLite), in forget().
    virtual void tidy(int64_t now) = 0;
    // The best `limit` rows since `since`, best first, equal scores by the earlier one. False when the
    // database cannot be reached.
    virtual bool top(int64_t since, int limit, std::vector<Row>& out) = 0;
    // The bundle of plays named `id`, empty when there is none. False when the database cannot be reached.
    virtual bool plays(const std::string& id, std::string& bundle) = 0;
    // Moderation: deletes a row and its plays (`found` false when there was no such row), and the latest
    // `count` lines of the submit log of an address, newest first.
    virtual bool removeRow(int64_t id, bool& found) = 0;
    virtual bool submitsOf(const std::string& address, int count, std::vector<SubmitRecord>& out) = 0;
    // Whether another connection changed the database since the last call (another program on the same
    // SQLite file). A shared database is read again often anyway.
    virtual bool changedElsewhere() { return false; }

    // The job table of a shared database, through which every instance's verifier threads take the plays
    // that any instance received. Unsupported (false) on SQLite, whose one service verifies in process.
    // Times are the database's clock, so that every instance reads them alike.
    virtual bool addJobs(const std::string& submitKey, const Plays& plays) {
        (void)submitKey, (void)plays;
        return false;
    }
    // Takes up to `count` waiting jobs, and jobs whose taker held them past its time (it died); each is
    // then held for `holdMs`.
    virtual bool takeJobs(int count, int64_t holdMs, std::vector<TakenJob>& out) {
        (void)count, (void)holdMs, (void)out;
        return false;
    }
    virtual bool finishJob(int64_t id, const PlayVerdict& verdict) {
        (void)id, (void)verdict;
        return false;
    }
    // The finished jobs of these submits; then `dropJobs` deletes every job of the submits done with.
    virtual bool finishedJobs(const std::vector<std::string>& submitKeys, std::vector<FinishedJob>& out) {
        (void)submitKeys, (void)out;
        return false;
    }
    virtual bool dropJobs(const std::vector<std::string>& submitKeys) {
        (void)submitKeys;
        return false;
    }
};

// The submit log's words for what came of a submit.
std::string outcomeText(const Submission& s);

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
