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
    "AND to_regclass('recent_submits_by_address') IS NOT NULL "
    "AND to_regclass('recent_submits_by_time') IS NOT NULL AND to_regclass('submit_ids_by_time') IS NOT NULL";

// Serialises the submits of each address across every instance, so that counts cannot be raced. The
// locks are taken in one order everywhere, in one statement, so two instances' batches cannot deadlock.
const char* const kLockAddresses =
    "SELECT pg_advisory_xact_lock(k) FROM unnest($1::bigint[]) AS k ORDER BY k";

// One submit: $1..$6 the row, $7 its submit id or '', $8 its address, $9 the limit a minute (0: none),
// $10 where the minute began. A known id is a repeat, answered as taken even once its address is at the
// limit; otherwise the score, its id and its rate-limit record are written when the address is under its
// limit. An id that another instance stored meanwhile (a retry sent to two instances at once) stores no
// row. Answers whether it was a repeat, whether it was let through, and the new row's id.
const char* const kSubmit = R"(
WITH known AS (SELECT EXISTS (SELECT 1 FROM submit_ids WHERE id = $7::text) AS repeat),
recent AS (SELECT count(*) AS n FROM recent_submits
           WHERE $9::int > 0 AND address = $8::text AND at > $10::bigint),
verdict AS (SELECT known.repeat, NOT known.repeat AND ($9::int <= 0 OR recent.n < $9::int) AS go
            FROM known, recent),
kept AS (INSERT INTO submit_ids (id, at) SELECT $7::text, $3::bigint FROM verdict
         WHERE go AND $7::text <> '' ON CONFLICT DO NOTHING RETURNING 1),
noted AS (INSERT INTO recent_submits (address, at) SELECT $8::text, $3::bigint FROM verdict
          WHERE go AND $9::int > 0),
stored AS (INSERT INTO scores (name, score, at, location, device, platform)
           SELECT $1::text, $2::bigint, $3::bigint, $4::text, $5::text, $6::text FROM verdict
           WHERE go AND ($7::text = '' OR EXISTS (SELECT 1 FROM kept)) RETURNING id)
SELECT verdict.repeat, verdict.go, (SELECT id FROM stored) FROM verdict
)";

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
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_PIPELINE_SYNC;
    }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
    }
    int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }
    bool isNull(int row, int col) const { return PQgetisnull(r_, row, col); }
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

class PostgresStorage : public Storage {
  public:
    explicit PostgresStorage(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    ~PostgresStorage() override {
        if (conn_) PQfinish(conn_);
    }

    // The whole transaction is sent at once and its answers read together: one round trip however many
    // scores it holds.
    void submit(std::vector<Submission>& batch, int limitPerMinute) override {
        for (auto& s : batch) s.outcome = Outcome::Unavailable;
        if (!connected()) return;
        if (!PQenterPipelineMode(conn_)) return (void)failed();
        bool sent = send("BEGIN", {}) && (limitPerMinute <= 0 || send(kLockAddresses, {lockKeys(batch)}));
        std::string limit = std::to_string(limitPerMinute);
        for (auto& s : batch) {
            const Row& row = s.row;
            sent = sent && send(kSubmit, {row.name, std::to_string(row.score), std::to_string(row.at),
                                          row.location, row.device, row.platform, s.submitId, s.address,
                                          limit, std::to_string(row.at - kLimitWindowSeconds)});
        }
        sent = sent && send("COMMIT", {}) && PQpipelineSync(conn_);
        if (!sent) return (void)failed();

        auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        bool ok = answer(deadline).ok() && (limitPerMinute <= 0 || answer(deadline).ok());
        std::vector<Outcome> outcomes;
        for (auto& s : batch) {
            Result r = ok ? answer(deadline) : Result(nullptr);
            ok = ok && r.ok() && r.rows() == 1;
            if (!ok) break;
            if (r.text(0, 0) == "t") {
                outcomes.push_back(Outcome::Repeat);
            } else if (r.text(0, 1) != "t") {
                outcomes.push_back(Outcome::Limited);
            } else if (r.isNull(0, 2)) {
                outcomes.push_back(Outcome::Repeat);  // another instance stored the same id meanwhile
            } else {
                s.row.id = r.integer(0, 2);
                outcomes.push_back(Outcome::Stored);
            }
        }
        // Stored is only answered once COMMIT has returned, so the score is durable when we say 200.
        ok = ok && answer(deadline).ok();
        // Anything else leaves the pipeline half read, or a transaction that failed: the connection goes,
        // which rolls back whatever the server still holds of it.
        if (!ok || PQresultStatus(answer(deadline).get()) != PGRES_PIPELINE_SYNC ||
            !PQexitPipelineMode(conn_))
            return drop();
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
    // The keys of the batch's addresses, as a PostgreSQL array.
    static std::string lockKeys(const std::vector<Submission>& batch) {
        std::set<int64_t> keys;
        for (auto& s : batch) keys.insert(addressKey(s.address));
        std::string array = "{";
        for (int64_t key : keys) array += (array.size() > 1 ? "," : "") + std::to_string(key);
        return array + "}";
    }

    static int64_t addressKey(const std::string& address) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : address) h = (h ^ c) * 1099511628211ull;
        return static_cast<int64_t>(h >> 1);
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

    // Sends a statement without waiting for its answer.
    bool send(const char* sql, std::initializer_list<std::string> params) {
        if (!conn_) return false;
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (auto& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        return PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                 lengths.data(), nullptr, 0);
    }

    Result query(const char* sql, std::initializer_list<std::string> params) {
        if (!conn_) return Result(nullptr);
        if (!send(sql, params)) return failed();
        return answer(std::chrono::steady_clock::now() + kAnswerWait);
    }

    bool exec(const char* sql) {
        if (!conn_) return false;
        if (!PQsendQuery(conn_, sql)) return failed().ok();
        return answer(std::chrono::steady_clock::now() + kAnswerWait).ok();
    }

    // The last result of the next statement sent, waiting for it no later than `deadline`. A server that
    // does not answer in time loses its connection: what it was doing is rolled back when it notices, and
    // the caller answers 503.
    Result answer(std::chrono::steady_clock::time_point deadline) {
        if (!conn_) return Result(nullptr);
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
