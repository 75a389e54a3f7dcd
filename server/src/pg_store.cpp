// The shared backend: PostgreSQL through libpq, for several service instances on one database.
#include <libpq-fe.h>

#include <cstdio>
#include <set>
#include <string>

#include "storage.h"

namespace service {

namespace {

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS scores (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL, score BIGINT NOT NULL, at BIGINT NOT NULL,
  location TEXT NOT NULL, device TEXT NOT NULL, platform TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, at, id);
CREATE INDEX IF NOT EXISTS scores_by_time ON scores (at);
CREATE TABLE IF NOT EXISTS recent_submits (address TEXT NOT NULL, at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS recent_submits_by_address ON recent_submits (address, at);
)";

// Instances starting together must not race on CREATE TABLE.
const char* const kSchemaLock = "SELECT pg_advisory_lock(7410001)";
const char* const kSchemaUnlock = "SELECT pg_advisory_unlock(7410001)";

class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const {
        auto s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
    }
    int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }

  private:
    PGresult* r_;
};

class PostgresStorage : public Storage {
  public:
    explicit PostgresStorage(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    ~PostgresStorage() override {
        if (conn_) PQfinish(conn_);
    }

    void submit(std::vector<Submission>& batch, int limitPerMinute) override {
        for (auto& s : batch) s.outcome = Outcome::Unavailable;
        if (!connected()) return;
        // A lone score without a limit is its own transaction: one round trip, committed when it returns.
        if (batch.size() == 1 && limitPerMinute <= 0) {
            batch[0].outcome = insert(batch[0].row);
            return;
        }
        if (!exec("BEGIN")) return;
        std::vector<Outcome> outcomes;
        bool ok = limitPerMinute <= 0 || lockAddresses(batch);
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            outcomes.push_back(limitPerMinute > 0 ? limited(batch[i], limitPerMinute) : Outcome::Stored);
            if (outcomes.back() == Outcome::Stored) outcomes.back() = insert(batch[i].row);
            ok = outcomes.back() != Outcome::Unavailable;
        }
        // Stored is only answered once COMMIT has returned, so the score is durable when we say 200.
        if (!ok || !exec("COMMIT")) {
            exec("ROLLBACK");
            return;
        }
        for (size_t i = 0; i < batch.size(); ++i) batch[i].outcome = outcomes[i];
    }

    // Rows locked by a submit in progress are skipped rather than waited for, so this never deadlocks
    // with one; they are that submit's own to delete.
    void forgetSubmitsBefore(int64_t at) override {
        if (!connected()) return;
        query(
            "DELETE FROM recent_submits WHERE ctid IN "
            "(SELECT ctid FROM recent_submits WHERE at < $1 FOR UPDATE SKIP LOCKED)",
            {std::to_string(at)});
    }

    bool top(int64_t since, int limit, std::vector<Row>& out) override {
        if (!connected()) return false;
        std::string a = std::to_string(since), b = std::to_string(limit);
        Result r = query(
            "SELECT id, name, score, at, location, device, platform FROM scores WHERE at >= $1 "
            "ORDER BY score DESC, at, id LIMIT $2",
            {a, b});
        if (!r.ok()) return false;
        out.clear();
        for (int i = 0; i < r.rows(); ++i)
            out.push_back(Row{r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3), r.text(i, 4),
                              r.text(i, 5), r.text(i, 6)});
        return true;
    }

  private:
    // Serialises the submits of each address across every instance, so that counts cannot be raced. The
    // locks are taken in one order everywhere, so two instances' batches cannot deadlock.
    bool lockAddresses(const std::vector<Submission>& batch) {
        std::set<int64_t> keys;
        for (auto& s : batch) keys.insert(addressKey(s.address));
        for (int64_t key : keys)
            if (!query("SELECT pg_advisory_xact_lock($1::bigint)", {std::to_string(key)}).ok()) return false;
        return true;
    }

    static int64_t addressKey(const std::string& address) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : address) h = (h ^ c) * 1099511628211ull;
        return static_cast<int64_t>(h >> 1);
    }

    Outcome limited(const Submission& s, int limitPerMinute) {
        std::string at = std::to_string(s.row.at), horizon = std::to_string(s.row.at - 60);
        if (!query("DELETE FROM recent_submits WHERE address = $1 AND at <= $2", {s.address, horizon}).ok())
            return Outcome::Unavailable;
        Result count = query("SELECT count(*) FROM recent_submits WHERE address = $1", {s.address});
        if (!count.ok() || count.rows() != 1) return Outcome::Unavailable;
        if (count.integer(0, 0) >= limitPerMinute) return Outcome::Limited;
        if (!query("INSERT INTO recent_submits (address, at) VALUES ($1, $2)", {s.address, at}).ok())
            return Outcome::Unavailable;
        return Outcome::Stored;
    }

    Outcome insert(Row& row) {
        Result r = query(
            "INSERT INTO scores (name, score, at, location, device, platform) VALUES ($1, $2, $3, $4, $5, "
            "$6) "
            "RETURNING id",
            {row.name, std::to_string(row.score), std::to_string(row.at), row.location, row.device,
             row.platform});
        if (!r.ok() || r.rows() != 1) return Outcome::Unavailable;
        row.id = r.integer(0, 0);
        return Outcome::Stored;
    }

    // (Re)connects when needed; a server that went away is tried again on the next call.
    bool connected() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
        if (conn_) PQfinish(conn_);
        conn_ = PQconnectdb(conninfo_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            report(PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            return false;
        }
        reported_ = false;
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);  // "already exists, skipping"
        // CREATE INDEX locks its table even when the index exists, which could deadlock with submits of
        // instances already running: the schema is only made when it is missing.
        if (schemaPresent()) return true;
        if (exec(kSchemaLock)) {
            bool made = schemaPresent() || exec(kSchema);
            exec(kSchemaUnlock);
            if (made) return true;
        }
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }

    bool schemaPresent() {
        Result r = query(
            "SELECT to_regclass('scores_by_rank') IS NOT NULL AND to_regclass('scores_by_time') IS NOT NULL "
            "AND to_regclass('recent_submits_by_address') IS NOT NULL",
            {});
        return r.ok() && r.rows() == 1 && r.text(0, 0) == "t";
    }

    Result query(const char* sql, std::initializer_list<std::string> params) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (auto& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        Result r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                              lengths.data(), nullptr, 0));
        if (!r.ok()) report(PQerrorMessage(conn_));
        return r;
    }

    bool exec(const char* sql) {
        Result r(PQexec(conn_, sql));
        if (!r.ok()) report(PQerrorMessage(conn_));
        return r.ok();
    }

    // One line per outage, not one per request.
    void report(const char* message) {
        if (reported_) return;
        reported_ = true;
        std::fprintf(stderr, "postgresql: %s", message);
    }

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    bool reported_ = false;
};

}  // namespace

std::unique_ptr<Storage> openPostgres(const std::string& url, std::string& error) {
    PQconninfoOption* parsed = PQconninfoParse(url.c_str(), nullptr);
    if (!parsed) {
        error = "cannot read the PostgreSQL address";
        return nullptr;
    }
    PQconninfoFree(parsed);
    // A lost server must not hold a worker for long: the client then gets 503 and tries again.
    // A server that stops answering mid-query is given up after a few seconds too.
    std::string conninfo = url;
    if (url.find("connect_timeout") == std::string::npos)
        conninfo +=
            std::string(url.find('?') == std::string::npos ? "?" : "&") +
            "connect_timeout=3&keepalives=1&keepalives_idle=5&keepalives_interval=2&keepalives_count=2"
            "&tcp_user_timeout=8000";
    return std::make_unique<PostgresStorage>(conninfo);
}

}  // namespace service
