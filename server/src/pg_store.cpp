// The shared backend: PostgreSQL through libpq, for several service instances on one database.
#include <libpq-fe.h>

#include <cstdio>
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

    Outcome submit(Row& row, const std::string& address, int limitPerMinute) override {
        if (!connected()) return Outcome::Unavailable;
        // Without a limit the insert is the whole transaction: one round trip, committed when it returns.
        if (limitPerMinute <= 0) return insert(row);
        if (!exec("BEGIN")) return Outcome::Unavailable;
        Outcome outcome = submitInside(row, address, limitPerMinute);
        // Stored is only answered once COMMIT has returned, so the score is durable when we say 200.
        if (outcome == Outcome::Stored && exec("COMMIT")) return outcome;
        exec("ROLLBACK");
        return outcome == Outcome::Stored ? Outcome::Unavailable : outcome;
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
    Outcome submitInside(Row& row, const std::string& address, int limitPerMinute) {
        std::string at = std::to_string(row.at), horizon = std::to_string(row.at - 60);
        if (limitPerMinute > 0) {
            // Serialises the submits of one address across every instance, so the count cannot be raced.
            if (!query("SELECT pg_advisory_xact_lock(hashtext($1))", {address}).ok())
                return Outcome::Unavailable;
            // Addresses that never come back are swept now and then, by whichever instance gets there.
            bool sweep = ++submits_ % 256 == 0;
            Result pruned = sweep ? query("DELETE FROM recent_submits WHERE at <= $1", {horizon})
                                  : query("DELETE FROM recent_submits WHERE address = $1 AND at <= $2",
                                          {address, horizon});
            if (!pruned.ok()) return Outcome::Unavailable;
            Result count = query("SELECT count(*) FROM recent_submits WHERE address = $1", {address});
            if (!count.ok() || count.rows() != 1) return Outcome::Unavailable;
            if (count.integer(0, 0) >= limitPerMinute) return Outcome::Limited;
            if (!query("INSERT INTO recent_submits (address, at) VALUES ($1, $2)", {address, at}).ok())
                return Outcome::Unavailable;
        }
        return insert(row);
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
        if (exec(kSchemaLock)) {
            bool made = exec(kSchema);
            exec(kSchemaUnlock);
            if (made) return true;
        }
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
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
    uint64_t submits_ = 0;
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
