// The shared backend: PostgreSQL through libpq, for several service instances on one database.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
ALTER TABLE scores ADD COLUMN IF NOT EXISTS address TEXT NOT NULL DEFAULT '';
CREATE TABLE IF NOT EXISTS plays (
  id TEXT PRIMARY KEY, row_id BIGINT NOT NULL, verified BOOLEAN NOT NULL, bundle BYTEA NOT NULL);
CREATE INDEX IF NOT EXISTS plays_by_row ON plays (row_id);
CREATE TABLE IF NOT EXISTS play_digests (digest TEXT PRIMARY KEY, row_id BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS submit_log (
  seq BIGSERIAL, at BIGINT NOT NULL, address TEXT NOT NULL, row_id BIGINT, outcome TEXT NOT NULL,
  name TEXT NOT NULL, score BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS submit_log_by_address ON submit_log (address, at);
CREATE INDEX IF NOT EXISTS submit_log_by_time ON submit_log (at);
CREATE TABLE IF NOT EXISTS verify_jobs (
  id BIGSERIAL PRIMARY KEY, submit_key TEXT NOT NULL, position INT NOT NULL, play BYTEA NOT NULL,
  created BIGINT NOT NULL, held_until BIGINT NOT NULL DEFAULT 0, done BOOLEAN NOT NULL DEFAULT false,
  result INT, world INT, level INT, rules INT, started_at BIGINT, score BIGINT, won BOOLEAN, reason TEXT);
CREATE INDEX IF NOT EXISTS verify_jobs_by_submit ON verify_jobs (submit_key);
CREATE INDEX IF NOT EXISTS verify_jobs_waiting ON verify_jobs (held_until) WHERE NOT done;
)";
const char* const kSchemaCheck =
    "SELECT to_regclass('scores_by_rank') IS NOT NULL AND to_regclass('scores_by_time') IS NOT NULL "
    "AND to_regclass('recent_submits_by_address') IS NOT NULL "
    "AND to_regclass('recent_submits_by_time') IS NOT NULL AND to_regclass('submit_ids_by_time') IS NOT NULL "
    "AND to_regclass('verify_jobs_waiting') IS NOT NULL";

// The database's clock in milliseconds: the job table's times, alike for every instance.
#define GEMFALL_NOW_MS "(extract(epoch from clock_timestamp()) * 1000)::bigint"

// Serialises the submits of each address across every instance, so that counts cannot be raced. The
// locks are taken in one order everywhere, in one statement, so two instances' batches cannot deadlock.
const char* const kLockAddresses =
    "SELECT pg_advisory_xact_lock(k) FROM unnest($1::bigint[]) AS k ORDER BY k";

// One submit without plays: $1..$6 the row, $7 its submit id or '', $8 its address, $9 the limit a minute
// (0: none), $10 where the minute began. A known id is a repeat, answered as taken even once its address
// is at the limit; otherwise the score, its id and its rate-limit record are written when the address is
// under its limit. An id that another instance stored meanwhile (a retry sent to two instances at once)
// stores no row. Every one leaves a line in the submit log. Answers whether it was a repeat, whether it was
// let through, and the new row's id.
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
stored AS (INSERT INTO scores (name, score, at, location, device, platform, address)
           SELECT $1::text, $2::bigint, $3::bigint, $4::text, $5::text, $6::text, $8::text FROM verdict
           WHERE go AND ($7::text = '' OR EXISTS (SELECT 1 FROM kept)) RETURNING id),
logged AS (INSERT INTO submit_log (at, address, row_id, outcome, name, score)
           SELECT $3::bigint, $8::text, (SELECT id FROM stored),
                  CASE WHEN NOT go AND NOT repeat THEN 'limited'
                       WHEN EXISTS (SELECT 1 FROM stored) THEN 'unverified' ELSE 'repeat' END,
                  $1::text, $2::bigint FROM verdict)
SELECT verdict.repeat, verdict.go, (SELECT id FROM stored) FROM verdict
)";

// The first step of a submit with plays, before they are verified: $1 its submit id or '', $2 its
// address, $3 the limit a minute (0: none), $4 the time, $5 where the minute began, $6 and $7 the name and
// score for the log. Answers whether it is a repeat and whether it was let through (and counted).
const char* const kAdmit = R"(
WITH known AS (SELECT EXISTS (SELECT 1 FROM submit_ids WHERE id = $1::text) AS repeat),
recent AS (SELECT count(*) AS n FROM recent_submits
           WHERE $3::int > 0 AND address = $2::text AND at > $5::bigint),
verdict AS (SELECT known.repeat, NOT known.repeat AND ($3::int <= 0 OR recent.n < $3::int) AS go
            FROM known, recent),
noted AS (INSERT INTO recent_submits (address, at) SELECT $2::text, $4::bigint FROM verdict
          WHERE go AND $3::int > 0),
logged AS (INSERT INTO submit_log (at, address, outcome, name, score)
           SELECT $4::bigint, $2::text, CASE WHEN repeat THEN 'repeat' ELSE 'limited' END, $6::text, $7::bigint
           FROM verdict WHERE NOT go)
SELECT verdict.repeat, verdict.go, NULL FROM verdict
)";

// The last step of a submit with plays: $1..$6 the row, $7 its submit id or '', $8 its address, $9 its
// plays' digests, $10 the bundle's id, $11 whether it was verified, $12 the bundle, $13 what the log says
// of it once stored. A known id is a repeat; a play already listed refuses it; otherwise the row, its
// plays and their digests are stored together. The digests are locked first (kLockAddresses), so of two
// instances committing the same play, the second sees the first's.
const char* const kCommit = R"(
WITH known AS (SELECT EXISTS (SELECT 1 FROM submit_ids WHERE id = $7::text) AS repeat),
seen AS (SELECT EXISTS (SELECT 1 FROM play_digests WHERE digest = ANY($9::text[])) AS dup),
verdict AS (SELECT known.repeat, seen.dup AND NOT known.repeat AS dup, NOT known.repeat AND NOT seen.dup AS go
            FROM known, seen),
kept AS (INSERT INTO submit_ids (id, at) SELECT $7::text, $3::bigint FROM verdict
         WHERE go AND $7::text <> '' ON CONFLICT DO NOTHING RETURNING 1),
stored AS (INSERT INTO scores (name, score, at, location, device, platform, address)
           SELECT $1::text, $2::bigint, $3::bigint, $4::text, $5::text, $6::text, $8::text FROM verdict
           WHERE go AND ($7::text = '' OR EXISTS (SELECT 1 FROM kept)) RETURNING id),
digests AS (INSERT INTO play_digests (digest, row_id)
            SELECT DISTINCT d, stored.id FROM stored, unnest($9::text[]) AS d ON CONFLICT DO NOTHING),
bundle AS (INSERT INTO plays (id, row_id, verified, bundle) SELECT $10::text, id, $11::boolean, $12::bytea
           FROM stored),
logged AS (INSERT INTO submit_log (at, address, row_id, outcome, name, score)
           SELECT $3::bigint, $8::text, (SELECT id FROM stored),
                  CASE WHEN dup THEN 'refused 409: These plays are already listed'
                       WHEN EXISTS (SELECT 1 FROM stored) THEN $13::text ELSE 'repeat' END,
                  $1::text, $2::bigint FROM verdict)
SELECT verdict.repeat, NOT verdict.dup, (SELECT id FROM stored) FROM verdict
)";

// A refusal, for the log alone.
const char* const kLogRefusal =
    "INSERT INTO submit_log (at, address, outcome, name, score) VALUES ($1::bigint, $2, $3, $4, $5::bigint)";

// The rows whose plays are kept however old they are: the all-time list.
constexpr int kKeptBest = 100;
// A job left by an instance that died before it collected it.
constexpr int64_t kAbandonedJobMs = 600000;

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
    // A bytea column, as the server writes it in text: "\\x" and two hex digits a byte.
    std::string bytes(int row, int col) const {
        std::string_view hex(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
        std::string out;
        if (!hex.starts_with("\\x")) return out;
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.reserve(hex.size() / 2);
        for (size_t i = 2; i + 1 < hex.size(); i += 2)
            out += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
        return out;
    }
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
        std::string keys = lockKeys(batch, limitPerMinute);
        bool locking = keys != "{}";
        bool sent = send("BEGIN", {}) && (!locking || send(kLockAddresses, {keys}));
        std::string limit = std::to_string(limitPerMinute);
        for (auto& s : batch) sent = sent && sendSubmission(s, limit);
        sent = sent && send("COMMIT", {}) && PQpipelineSync(conn_);
        if (!sent) return (void)failed();

        auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        bool ok = answer(deadline).ok() && (!locking || answer(deadline).ok());
        std::vector<Outcome> outcomes;
        for (auto& s : batch) {
            Result r = ok ? answer(deadline) : Result(nullptr);
            ok = ok && r.ok() && (s.step == Step::Log || r.rows() == 1);
            if (!ok) break;
            outcomes.push_back(outcomeOf(s, r));
            if (outcomes.back() == Outcome::Stored) s.row.id = r.integer(0, 2);
        }
        // Stored is only answered once COMMIT has returned, so the score is durable when we say 200.
        ok = ok && answer(deadline).ok();
        // Anything else leaves the pipeline half read, or a transaction that failed: the connection goes,
        // which rolls back whatever the server still holds of it.
        if (!ok || PQresultStatus(answer(deadline).get()) != PGRES_PIPELINE_SYNC ||
            !PQexitPipelineMode(conn_))
            return drop();
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].outcome = outcomes[i];
            if (outcomes[i] == Outcome::Stored && batch[i].plays) batch[i].row.replayId = batch[i].plays->id;
        }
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
        query("DELETE FROM submit_log WHERE at <= $1", {std::to_string(now - kSubmitLogSeconds)});
    }

    void tidy(int64_t now) override {
        if (now < nextRetention_ || !connected()) return;
        Result r = query(
            "DELETE FROM plays WHERE row_id IN (SELECT id FROM scores WHERE at < $1) AND "
            "row_id NOT IN (SELECT id FROM scores ORDER BY score DESC, at, id LIMIT $2)",
            {std::to_string(now - kPlaysKeptSeconds), std::to_string(kKeptBest)});
        Result jobs = query("DELETE FROM verify_jobs WHERE created < " GEMFALL_NOW_MS " - $1",
                            {std::to_string(kAbandonedJobMs)});
        if (r.ok() && jobs.ok()) nextRetention_ = now + 3600;
    }

    bool top(int64_t since, int limit, std::vector<Row>& out) override {
        if (!connected()) return false;
        std::string a = std::to_string(since), b = std::to_string(limit);
        Result r = query(
            "SELECT s.id, s.name, s.score, s.at, s.location, s.device, s.platform, p.id, p.verified "
            "FROM scores s LEFT JOIN plays p ON p.row_id = s.id WHERE s.at >= $1 "
            "ORDER BY s.score DESC, s.at, s.id LIMIT $2",
            {a, b});
        if (!r.ok()) return false;
        out.clear();
        for (int i = 0; i < r.rows(); ++i) {
            Row row{r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3), r.text(i, 4),
                    r.text(i, 5), r.text(i, 6)};
            if (!r.isNull(i, 7)) {
                row.replayId = r.text(i, 7);
                row.proof = r.text(i, 8) == "t" ? Proof::Verified : Proof::Recorded;
            }
            out.push_back(std::move(row));
        }
        return true;
    }

    bool plays(const std::string& id, std::string& bundle) override {
        bundle.clear();
        if (!connected()) return false;
        Result r = query("SELECT bundle FROM plays WHERE id = $1", {id});
        if (!r.ok()) return false;
        if (r.rows() == 1) bundle = r.bytes(0, 0);
        return true;
    }

    bool removeRow(int64_t id, bool& found) override {
        found = false;
        if (!connected()) return false;
        Result r = query(
            "WITH gone AS (DELETE FROM plays WHERE row_id = $1) DELETE FROM scores WHERE id = $1 RETURNING 1",
            {std::to_string(id)});
        found = r.ok() && r.rows() > 0;
        return r.ok();
    }

    bool submitsOf(const std::string& address, int count, std::vector<SubmitRecord>& out) override {
        out.clear();
        if (!connected()) return false;
        Result r = query(
            "SELECT at, coalesce(row_id, 0), outcome, name, score FROM submit_log WHERE address = $1 "
            "ORDER BY at DESC, seq DESC LIMIT $2",
            {address, std::to_string(count)});
        if (!r.ok()) return false;
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({r.integer(i, 0), r.integer(i, 1), r.text(i, 2), r.text(i, 3), r.integer(i, 4)});
        return true;
    }

    bool addJobs(const std::string& submitKey, const Plays& plays) override {
        if (!connected() || !exec("BEGIN")) return false;
        bool ok = true;
        for (size_t i = 0; ok && i < plays.spans.size(); ++i)
            ok = query("INSERT INTO verify_jobs (submit_key, position, play, created) "
                       "VALUES ($1, $2, $3, " GEMFALL_NOW_MS ")",
                       {submitKey, std::to_string(i), Param::binary(plays.play(i))})
                     .ok();
        if (ok && exec("COMMIT")) return true;
        exec("ROLLBACK");
        return false;
    }

    bool takeJobs(int count, int64_t holdMs, std::vector<TakenJob>& out) override {
        out.clear();
        if (!connected()) return false;
        Result r = query(
            "UPDATE verify_jobs SET held_until = " GEMFALL_NOW_MS " + $2 WHERE id IN "
            "(SELECT id FROM verify_jobs WHERE NOT done AND held_until < " GEMFALL_NOW_MS
            " ORDER BY id LIMIT $1 FOR UPDATE SKIP LOCKED) RETURNING id, play",
            {std::to_string(count), std::to_string(holdMs)});
        if (!r.ok()) return false;
        for (int i = 0; i < r.rows(); ++i) out.push_back({r.integer(i, 0), r.bytes(i, 1)});
        return true;
    }

    bool finishJob(int64_t id, const PlayVerdict& v) override {
        if (!connected()) return false;
        return query(
                   "UPDATE verify_jobs SET done = true, result = $2, world = $3, level = $4, rules = $5, "
                   "started_at = $6, score = $7, won = $8, reason = $9 WHERE id = $1",
                   {std::to_string(id), std::to_string(static_cast<int>(v.result)), std::to_string(v.world),
                    std::to_string(v.level), std::to_string(v.rules), std::to_string(v.startedAt),
                    std::to_string(v.score), v.won ? "true" : "false", v.reason})
            .ok();
    }

    bool finishedJobs(const std::vector<std::string>& submitKeys, std::vector<FinishedJob>& out) override {
        out.clear();
        if (!connected()) return false;
        Result r = query(
            "SELECT submit_key, position, result, world, level, rules, started_at, score, won, reason "
            "FROM verify_jobs WHERE done AND submit_key = ANY($1::text[])",
            {textArray(submitKeys)});
        if (!r.ok()) return false;
        for (int i = 0; i < r.rows(); ++i) {
            FinishedJob job{r.text(i, 0), static_cast<int>(r.integer(i, 1)), {}};
            int result = static_cast<int>(r.integer(i, 2));
            job.verdict.result = result >= 0 && result <= static_cast<int>(PlayVerdict::Result::NotRun)
                                     ? static_cast<PlayVerdict::Result>(result)
                                     : PlayVerdict::Result::NotRun;
            job.verdict.world = static_cast<int>(r.integer(i, 3));
            job.verdict.level = static_cast<int>(r.integer(i, 4));
            job.verdict.rules = static_cast<int>(r.integer(i, 5));
            job.verdict.startedAt = r.integer(i, 6);
            job.verdict.score = r.integer(i, 7);
            job.verdict.won = r.text(i, 8) == "t";
            job.verdict.reason = r.text(i, 9);
            out.push_back(std::move(job));
        }
        return true;
    }

    bool dropJobs(const std::vector<std::string>& submitKeys) override {
        if (!connected()) return false;
        return query("DELETE FROM verify_jobs WHERE submit_key = ANY($1::text[])", {textArray(submitKeys)}).ok();
    }

  private:
    // A statement's parameter: text (NUL-terminated, as every std::string is) or raw bytes.
    struct Param {
        Param(const std::string& text) : data(text.c_str()), size(text.size()) {}
        Param(const char* text) : data(text), size(std::strlen(text)) {}
        static Param binary(std::string_view bytes) {
            Param p("");
            p.data = bytes.data();
            p.size = bytes.size();
            p.isBinary = true;
            return p;
        }
        const char* data;
        size_t size;
        bool isBinary = false;
    };

    // Each statement sent in a batch.
    bool sendSubmission(const Submission& s, const std::string& limit) {
        const Row& row = s.row;
        std::string score = std::to_string(row.score), at = std::to_string(row.at);
        switch (s.step) {
            case Step::Whole:
                return send(kSubmit, {row.name, score, at, row.location, row.device, row.platform, s.submitId,
                                      row.address, limit, std::to_string(row.at - kLimitWindowSeconds)});
            case Step::Admit:
                return send(kAdmit, {s.submitId, row.address, limit, at,
                                     std::to_string(row.at - kLimitWindowSeconds), row.name, score});
            case Step::Commit: {
                Submission logged = s;
                logged.outcome = Outcome::Stored;
                return send(kCommit, {row.name, score, at, row.location, row.device, row.platform, s.submitId,
                                      row.address, textArray(s.plays->digests), s.plays->id,
                                      row.proof == Proof::Verified ? "true" : "false",
                                      Param::binary(s.plays->bundle), outcomeText(logged)});
            }
            case Step::Log:
                return send(kLogRefusal, {at, row.address, s.refusal, row.name, score});
        }
        return false;
    }

    static Outcome outcomeOf(const Submission& s, const Result& r) {
        if (s.step == Step::Log) return Outcome::Logged;
        if (r.text(0, 0) == "t") return Outcome::Repeat;
        if (r.text(0, 1) != "t") return s.step == Step::Commit ? Outcome::Duplicate : Outcome::Limited;
        if (s.step == Step::Admit) return Outcome::Admitted;
        if (r.isNull(0, 2)) return Outcome::Repeat;  // another instance stored the same id meanwhile
        return Outcome::Stored;
    }

    // The advisory locks a batch takes: its addresses' when the rate limit counts them, and its plays'
    // digests, so that two instances cannot both list the same play.
    static std::string lockKeys(std::vector<Submission>& batch, int limitPerMinute) {
        std::set<int64_t> keys;
        for (auto& s : batch) {
            if (limitPerMinute > 0 && (s.step == Step::Whole || s.step == Step::Admit))
                keys.insert(lockKey(s.row.address));
            if (s.step == Step::Commit)
                for (auto& digest : s.plays->digests) keys.insert(lockKey(digest));
        }
        std::string array = "{";
        for (int64_t key : keys) array += (array.size() > 1 ? "," : "") + std::to_string(key);
        return array + "}";
    }

    static int64_t lockKey(const std::string& text) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        return static_cast<int64_t>(h >> 1);
    }

    // Plain words (hex digits) as a PostgreSQL array.
    static std::string textArray(const std::vector<std::string>& words) {
        std::string array = "{";
        for (auto& w : words) array += (array.size() > 1 ? "," : "") + w;
        return array + "}";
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
    bool send(const char* sql, std::initializer_list<Param> params) {
        if (!conn_) return false;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (auto& p : params) {
            values.push_back(p.data);
            lengths.push_back(static_cast<int>(p.size));
            formats.push_back(p.isBinary ? 1 : 0);
        }
        return PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), 0);
    }

    Result query(const char* sql, std::initializer_list<Param> params) {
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
    int64_t nextRetention_ = 0;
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
