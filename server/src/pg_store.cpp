// The shared backend: PostgreSQL through libpq, for several service instances on one database.
#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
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
CREATE INDEX IF NOT EXISTS recent_submits_by_time ON recent_submits (at);
CREATE TABLE IF NOT EXISTS submit_ids (id TEXT PRIMARY KEY, at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS submit_ids_by_time ON submit_ids (at);
)";
const char* const kSchemaCheck =
    "SELECT to_regclass('scores_by_rank') IS NOT NULL AND to_regclass('scores_by_time') IS NOT NULL "
    "AND to_regclass('recent_submits_by_address') IS NOT NULL AND to_regclass('recent_submits_by_time') IS NOT "
    "NULL AND to_regclass('submit_ids_by_time') IS NOT NULL";

// Instances starting together must not race on CREATE TABLE.
const char* const kSchemaLock = "SELECT pg_advisory_lock(7410001)";
const char* const kSchemaUnlock = "SELECT pg_advisory_unlock(7410001)";

// The longest we wait for any one answer of the server; the server gives up on its own a little earlier
// (statement_timeout, set in openPostgres). A server that stops answering (stopped, or a network that
// drops everything) costs a worker this long once, and the connection is then dropped.
constexpr auto kAnswerWait = std::chrono::milliseconds(3000);
// After a failed connection the next attempt waits this long: meanwhile submits get 503 at once.
constexpr auto kReconnectPause = std::chrono::milliseconds(1000);

FaultLog& faults() {
    static FaultLog log("postgresql");
    return log;
}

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
        // A lone score without a limit or an id is its own transaction: one round trip, committed when it
        // returns.
        if (batch.size() == 1 && limitPerMinute <= 0 && batch[0].submitId.empty()) {
            batch[0].outcome = insert(batch[0], false);
            return;
        }
        if (!exec("BEGIN")) return;
        std::vector<Outcome> outcomes;
        bool ok = limitPerMinute <= 0 || lockAddresses(batch);
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            outcomes.push_back(admit(batch[i], limitPerMinute));
            if (outcomes.back() == Outcome::Stored) outcomes.back() = insert(batch[i], limitPerMinute > 0);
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
    void forget(int64_t now) override {
        if (!connected()) return;
        query(
            "DELETE FROM recent_submits WHERE ctid IN "
            "(SELECT ctid FROM recent_submits WHERE at <= $1 FOR UPDATE SKIP LOCKED)",
            {std::to_string(now - kLimitWindowSeconds)});
        query(
            "DELETE FROM submit_ids WHERE ctid IN "
            "(SELECT ctid FROM submit_ids WHERE at <= $1 FOR UPDATE SKIP LOCKED)",
            {std::to_string(now - kSubmitIdSeconds)});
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
    // locks are taken in one order everywhere, in one statement, so two instances' batches cannot deadlock.
    bool lockAddresses(const std::vector<Submission>& batch) {
        std::set<int64_t> keys;
        for (auto& s : batch) keys.insert(addressKey(s.address));
        std::string array = "{";
        for (int64_t key : keys) array += (array.size() > 1 ? "," : "") + std::to_string(key);
        array += "}";
        return query("SELECT pg_advisory_xact_lock(k) FROM unnest($1::bigint[]) AS k ORDER BY k", {array}).ok();
    }

    static int64_t addressKey(const std::string& address) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : address) h = (h ^ c) * 1099511628211ull;
        return static_cast<int64_t>(h >> 1);
    }

    // Whether the submit may be stored: a known submit id is a repeat (answered as taken, even once its
    // address is at the limit), then the address's count of the last minute. One round trip.
    Outcome admit(const Submission& s, int limitPerMinute) {
        if (s.submitId.empty() && limitPerMinute <= 0) return Outcome::Stored;
        Result r = query(
            "SELECT EXISTS (SELECT 1 FROM submit_ids WHERE id = $1), "
            "(SELECT count(*) FROM recent_submits WHERE address = $2 AND at > $3)",
            {s.submitId, s.address, std::to_string(s.row.at - kLimitWindowSeconds)});
        if (!r.ok() || r.rows() != 1) return Outcome::Unavailable;
        if (r.text(0, 0) == "t") return Outcome::Repeat;
        if (limitPerMinute > 0 && r.integer(0, 1) >= limitPerMinute) return Outcome::Limited;
        return Outcome::Stored;
    }

    // The score, its submit id and its rate-limit record in one statement. An id that another instance
    // stored meanwhile (a retry sent to two instances at once) makes it a repeat: no score row is written.
    Outcome insert(Submission& s, bool counted) {
        Row& row = s.row;
        Result r = query(
            "WITH kept AS (INSERT INTO submit_ids (id, at) SELECT $7::text, $3::bigint WHERE $7::text <> '' "
            "ON CONFLICT DO NOTHING RETURNING 1), "
            "noted AS (INSERT INTO recent_submits (address, at) SELECT $8::text, $3::bigint WHERE $9::boolean) "
            "INSERT INTO scores (name, score, at, location, device, platform) "
            "SELECT $1::text, $2::bigint, $3::bigint, $4::text, $5::text, $6::text "
            "WHERE $7::text = '' OR EXISTS (SELECT 1 FROM kept) RETURNING id",
            {row.name, std::to_string(row.score), std::to_string(row.at), row.location, row.device,
             row.platform, s.submitId, s.address, counted ? "true" : "false"});
        if (!r.ok()) return Outcome::Unavailable;
        if (r.rows() == 0) return Outcome::Repeat;
        row.id = r.integer(0, 0);
        return Outcome::Stored;
    }

    // (Re)connects when needed; a server that went away is tried again on a later call.
    bool connected() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
        if (conn_) drop();
        auto now = std::chrono::steady_clock::now();
        if (now < nextAttempt_) return false;
        nextAttempt_ = now + kReconnectPause;
        conn_ = PQconnectdb(conninfo_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            faults().report(PQerrorMessage(conn_));
            drop();
            return false;
        }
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
        drop();
        return false;
    }

    void drop() {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    }

    bool schemaPresent() {
        Result r = query(kSchemaCheck, {});
        return r.ok() && r.rows() == 1 && r.text(0, 0) == "t";
    }

    Result query(const char* sql, std::initializer_list<std::string> params) {
        if (!conn_) return Result(nullptr);
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (auto& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        if (!PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), nullptr, 0))
            return failed();
        return answer();
    }

    bool exec(const char* sql) {
        if (!conn_) return false;
        if (!PQsendQuery(conn_, sql)) return failed().ok();
        return answer().ok();
    }

    // The last result of what was sent, waiting for it no longer than kAnswerWait. A server that does not
    // answer in time loses its connection: what it was doing is rolled back when it notices, and the
    // caller answers 503.
    Result answer() {
        auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        PGresult* last = nullptr;
        for (;;) {
            while (PQisBusy(conn_)) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd p{PQsocket(conn_), POLLIN, 0};
                int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) {
                    PQclear(last);
                    faults().report("no answer within " + std::to_string(kAnswerWait.count()) +
                                    " ms; dropping the connection");
                    drop();
                    return Result(nullptr);
                }
                if (!PQconsumeInput(conn_)) {
                    PQclear(last);
                    return failed();
                }
            }
            PGresult* r = PQgetResult(conn_);
            if (!r) break;
            PQclear(last);
            last = r;
        }
        Result result(last);
        if (!result.ok()) faults().report(PQerrorMessage(conn_));
        return result;
    }

    Result failed() {
        faults().report(PQerrorMessage(conn_));
        drop();
        return Result(nullptr);
    }

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace

std::unique_ptr<Storage> openPostgres(const std::string& url, std::string& error) {
    PQconninfoOption* parsed = PQconninfoParse(url.c_str(), nullptr);
    if (!parsed) {
        error = "cannot read the PostgreSQL address";
        return nullptr;
    }
    PQconninfoFree(parsed);
    // A lost server must not hold a worker for long: the client then gets 503 and tries again. The
    // server ends any statement that runs longer than a submit can wait; a server that stops answering
    // altogether is given up by the wait in answer().
    std::string conninfo = url;
    auto add = [&](const std::string& key, const std::string& value) {
        if (url.find(key + "=") != std::string::npos) return;
        conninfo += (conninfo.find('?') == std::string::npos ? "?" : "&") + key + "=" + value;
    };
    add("connect_timeout", "2");
    add("keepalives", "1");
    add("keepalives_idle", "5");
    add("keepalives_interval", "2");
    add("keepalives_count", "2");
    add("tcp_user_timeout", "8000");
    add("options", "-c%20statement_timeout%3D2500");
    return std::make_unique<PostgresStorage>(conninfo);
}

}  // namespace service
