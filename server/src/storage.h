// Where scores live: one interface, an SQLite file for one machine and PostgreSQL for many instances.
#pragma once
#include <cstdint>
#include <memory>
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

enum class Outcome { Stored, Limited, Unavailable };

struct Submission {
    Row row;
    std::string address;
    Outcome outcome = Outcome::Unavailable;
};

// One connection; each thread that talks to the database holds its own.
class Storage {
  public:
    virtual ~Storage() = default;
    // Stores each row (its id filled in) unless its address has already sent `limitPerMinute` scores in
    // the last minute (0: no limit), all in one transaction: a busy service pays for one sync, not one per
    // score. Stored is only set once the commit is durable; if anything fails, every outcome is Unavailable.
    virtual void submit(std::vector<Submission>& batch, int limitPerMinute) = 0;
    // Drops the rate-limit records older than `at`, of addresses that have not come back.
    virtual void forgetSubmitsBefore(int64_t /*at*/) {}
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

}  // namespace service
