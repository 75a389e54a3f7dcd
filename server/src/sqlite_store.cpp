// The embedded backend: one SQLite file in WAL mode, each commit synced before it is answered. One
// service owns the file and writes through one connection, so the rate limit's records of the last minute
// live in that connection's temporary table, in the same transactions as the scores: a scratch file that
// is never synced (its pages mostly stay in the system's cache), gone with a restart, which only forgives
// a minute. Kept in memory it would hold a busy minute's records in the process for good.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "storage.h"

namespace service {

namespace {

// The rows whose plays are kept however old they are: the all-time list.
constexpr int kKeptBest = 100;

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL, score INTEGER NOT NULL, at INTEGER NOT NULL,
  location TEXT NOT NULL, device TEXT NOT NULL, platform TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, at, id);
CREATE INDEX IF NOT EXISTS scores_by_time ON scores (at);
CREATE TABLE IF NOT EXISTS submit_ids (id TEXT PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS submit_ids_by_time ON submit_ids (at);
CREATE TABLE IF NOT EXISTS plays (
  id TEXT PRIMARY KEY, row_id INTEGER NOT NULL, verified INTEGER NOT NULL, bundle BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS plays_by_row ON plays (row_id);
CREATE TABLE IF NOT EXISTS play_digests (digest TEXT PRIMARY KEY, row_id INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS submit_log (
  at INTEGER NOT NULL, address TEXT NOT NULL, row_id INTEGER, outcome TEXT NOT NULL,
  name TEXT NOT NULL, score INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS submit_log_by_address ON submit_log (address, at);
CREATE INDEX IF NOT EXISTS submit_log_by_time ON submit_log (at);
DROP TABLE IF EXISTS main.recent_submits;
PRAGMA temp_store=FILE;
CREATE TEMP TABLE recent_submits (address TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX temp.recent_submits_by_address ON recent_submits (address, at);
CREATE INDEX temp.recent_submits_by_time ON recent_submits (at);
)";

FaultLog& faults() {
    static FaultLog log("sqlite");
    return log;
}

// A prepared statement, kept for the life of the connection and reset after every use.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound without a copy: the bytes must outlive the statement's use.
    Statement& bindBlob(int i, std::string_view v) {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    Statement& bindNull(int i) {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    // Runs a statement that returns nothing.
    bool run() {
        int rc = step();
        reset();
        return rc == SQLITE_DONE;
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
    }
    std::string blob(int col) {
        auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStorage : public Storage {
  public:
    SqliteStorage(sqlite3* db, std::string path, struct stat file)
        : db_(db), path_(std::move(path)), file_(file) {}
    ~SqliteStorage() override {
        // The statements go before the connection they belong to.
        statements_.reset();
        sqlite3_close(db_);
    }

    bool prepare() {
        statements_ = std::make_unique<Statements>(db_);
        return statements_->ok();
    }

    void submit(std::vector<Submission>& batch, int limitPerMinute) override {
        for (auto& s : batch) s.outcome = Outcome::Unavailable;
        if (!fileInPlace() || !exec("BEGIN IMMEDIATE")) return afterFailure();
        Statements& q = *statements_;
        if (forgetAt_ && !(q.forgetSubmits.bind(1, *forgetAt_ - kLimitWindowSeconds).run() &&
                           q.forgetIds.bind(1, *forgetAt_ - kSubmitIdSeconds).run() &&
                           q.forgetLog.bind(1, *forgetAt_ - kSubmitLogSeconds).run())) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return afterFailure();
        }
        std::vector<Outcome> outcomes;
        for (auto& s : batch) {
            outcomes.push_back(submitInside(s, limitPerMinute));
            if (outcomes.back() == Outcome::Unavailable) break;
        }
        if (outcomes.back() == Outcome::Unavailable || !exec("COMMIT")) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return afterFailure();
        }
        for (size_t i = 0; i < batch.size(); ++i) batch[i].outcome = outcomes[i];
        forgetAt_.reset();
    }

    // Done in the next submit's transaction, so it costs no sync of its own. The plays of rows that left
    // every list go hourly, on this writing connection (a second writer would contend with it for the
    // file), in a transaction of their own so that they go even when no submit comes.
    void forget(int64_t now) override {
        forgetAt_ = now;
        if (now < nextRetention_ || !fileInPlace() || !exec("BEGIN IMMEDIATE")) return;
        if (statements_->dropOldPlays.bind(1, now - kPlaysKeptSeconds).bind(2, int64_t{kKeptBest}).run() &&
            exec("COMMIT")) {
            nextRetention_ = now + 3600;
            return;
        }
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // The log's pages are copied into the database here rather than by the commit that fills the log, so
    // a submit never waits for a checkpoint; writers go on meanwhile.
    void tidy(int64_t) override {
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    bool top(int64_t since, int limit, std::vector<Row>& out) override {
        Statement& q = statements_->top;
        q.bind(1, since).bind(2, static_cast<int64_t>(limit));
        out.clear();
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            Row row{q.integer(0), q.text(1), q.integer(2), q.integer(3), q.text(4), q.text(5), q.text(6)};
            row.replayId = q.text(7);
            if (!row.replayId.empty()) row.proof = q.integer(8) ? Proof::Verified : Proof::Recorded;
            out.push_back(std::move(row));
        }
        q.reset();
        return rc == SQLITE_DONE;
    }

    bool plays(const std::string& id, std::string& bundle) override {
        Statement& q = statements_->fetch;
        int rc = q.bind(1, id).step();
        bundle = rc == SQLITE_ROW ? q.blob(0) : std::string();
        q.reset();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    bool removeRow(int64_t id, bool& found) override {
        found = false;
        if (!exec("BEGIN IMMEDIATE")) return false;
        Statements& q = *statements_;
        bool ok = q.removePlays.bind(1, id).run() && q.removeRow.bind(1, id).run();
        found = sqlite3_changes(db_) > 0;
        if (!ok || !exec("COMMIT")) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        return true;
    }

    bool submitsOf(const std::string& address, int count, std::vector<SubmitRecord>& out) override {
        Statement& q = statements_->submitsOf;
        q.bind(1, address).bind(2, static_cast<int64_t>(count));
        out.clear();
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            out.push_back({q.integer(0), q.integer(1), q.text(2), q.text(3), q.integer(4)});
        q.reset();
        return rc == SQLITE_DONE;
    }

    // Our own commits on this connection leave data_version alone; any other connection's change it.
    bool changedElsewhere() override {
        Statement& q = statements_->dataVersion;
        int rc = q.step();
        int64_t version = rc == SQLITE_ROW ? q.integer(0) : dataVersion_;
        q.reset();
        bool changed = version != dataVersion_;
        dataVersion_ = version;
        return changed;
    }

  private:
    struct Statements {
        explicit Statements(sqlite3* db)
            : seen(db, "SELECT 1 FROM submit_ids WHERE id = ?1"),
              count(db, "SELECT count(*) FROM recent_submits WHERE address = ?1 AND at > ?2"),
              note(db, "INSERT INTO recent_submits (address, at) VALUES (?1, ?2)"),
              keepId(db, "INSERT INTO submit_ids (id, at) VALUES (?1, ?2)"),
              insert(db,
                     "INSERT INTO scores (name, score, at, location, device, platform, address) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
              forgetSubmits(db, "DELETE FROM recent_submits WHERE at <= ?1"),
              forgetIds(db, "DELETE FROM submit_ids WHERE at <= ?1"),
              forgetLog(db, "DELETE FROM submit_log WHERE at <= ?1"),
              top(db,
                  "SELECT s.id, s.name, s.score, s.at, s.location, s.device, s.platform, p.id, p.verified "
                  "FROM scores s LEFT JOIN plays p ON p.row_id = s.id WHERE s.at >= ?1 "
                  "ORDER BY s.score DESC, s.at, s.id LIMIT ?2"),
              digestSeen(db, "SELECT 1 FROM play_digests WHERE digest = ?1"),
              keepDigest(db, "INSERT OR IGNORE INTO play_digests (digest, row_id) VALUES (?1, ?2)"),
              keepPlays(db, "INSERT INTO plays (id, row_id, verified, bundle) VALUES (?1, ?2, ?3, ?4)"),
              log(db,
                  "INSERT INTO submit_log (at, address, row_id, outcome, name, score) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
              fetch(db, "SELECT bundle FROM plays WHERE id = ?1"),
              removePlays(db, "DELETE FROM plays WHERE row_id = ?1"),
              removeRow(db, "DELETE FROM scores WHERE id = ?1"),
              submitsOf(db,
                        "SELECT at, coalesce(row_id, 0), outcome, name, score FROM submit_log "
                        "WHERE address = ?1 ORDER BY at DESC, rowid DESC LIMIT ?2"),
              dropOldPlays(db,
                           "DELETE FROM plays WHERE row_id IN (SELECT id FROM scores WHERE at < ?1) AND "
                           "row_id NOT IN (SELECT id FROM scores ORDER BY score DESC, at, id LIMIT ?2)"),
              dataVersion(db, "PRAGMA data_version") {}
        bool ok() const {
            for (auto* s : {&seen, &count, &note, &keepId, &insert, &forgetSubmits, &forgetIds, &forgetLog, &top,
                            &digestSeen, &keepDigest, &keepPlays, &log, &fetch, &removePlays, &removeRow,
                            &submitsOf, &dropOldPlays, &dataVersion})
                if (!s->ok()) return false;
            return true;
        }
        Statement seen, count, note, keepId, insert, forgetSubmits, forgetIds, forgetLog, top, digestSeen,
            keepDigest, keepPlays, log, fetch, removePlays, removeRow, submitsOf, dropOldPlays, dataVersion;
    };

    Outcome submitInside(Submission& s, int limitPerMinute) {
        Outcome outcome = decide(s, limitPerMinute);
        if (outcome == Outcome::Unavailable || outcome == Outcome::Admitted) return outcome;
        // The submit's own outcome is only set once the transaction is committed.
        Submission logged = s;
        logged.outcome = outcome;
        Statements& q = *statements_;
        const Row& row = s.row;
        q.log.bind(1, row.at).bind(2, row.address);
        if (outcome == Outcome::Stored)
            q.log.bind(3, row.id);
        else
            q.log.bindNull(3);
        if (!q.log.bind(4, outcomeText(logged)).bind(5, row.name).bind(6, row.score).run()) return Outcome::Unavailable;
        return outcome;
    }

    Outcome decide(Submission& s, int limitPerMinute) {
        Statements& q = *statements_;
        Row& row = s.row;
        if (s.step == Step::Log) return Outcome::Logged;
        // A retry of a score already taken is answered as taken, even once its address is at the limit.
        if (!s.submitId.empty()) {
            int rc = q.seen.bind(1, s.submitId).step();
            q.seen.reset();
            if (rc == SQLITE_ROW) return Outcome::Repeat;
            if (rc != SQLITE_DONE) return Outcome::Unavailable;
        }
        if (limitPerMinute > 0 && s.step != Step::Commit) {
            int rc = q.count.bind(1, row.address).bind(2, row.at - kLimitWindowSeconds).step();
            int64_t recent = q.count.integer(0);
            q.count.reset();
            if (rc != SQLITE_ROW) return Outcome::Unavailable;
            if (recent >= limitPerMinute) return Outcome::Limited;
            if (!q.note.bind(1, row.address).bind(2, row.at).run()) return Outcome::Unavailable;
        }
        if (s.step == Step::Admit) return Outcome::Admitted;
        // The same play under another submit id would list one game twice.
        if (s.plays)
            for (auto& digest : s.plays->digests) {
                int rc = q.digestSeen.bind(1, digest).step();
                q.digestSeen.reset();
                if (rc == SQLITE_ROW) return Outcome::Duplicate;
                if (rc != SQLITE_DONE) return Outcome::Unavailable;
            }
        if (!s.submitId.empty() && !q.keepId.bind(1, s.submitId).bind(2, row.at).run())
            return Outcome::Unavailable;
        q.insert.bind(1, row.name).bind(2, row.score).bind(3, row.at);
        if (!q.insert.bind(4, row.location).bind(5, row.device).bind(6, row.platform).bind(7, row.address).run())
            return Outcome::Unavailable;
        row.id = sqlite3_last_insert_rowid(db_);
        if (s.plays) {
            for (auto& digest : s.plays->digests)
                if (!q.keepDigest.bind(1, digest).bind(2, row.id).run()) return Outcome::Unavailable;
            q.keepPlays.bind(1, s.plays->id).bind(2, row.id).bind(3, int64_t{row.proof == Proof::Verified});
            if (!q.keepPlays.bindBlob(4, s.plays->bundle).run()) return Outcome::Unavailable;
            row.replayId = s.plays->id;
        }
        return Outcome::Stored;
    }

    // A database file deleted or replaced under a running service would take every later score into a
    // file nobody can open again: refuse them instead, so clients keep them and retry.
    bool fileInPlace() {
        struct stat now {};
        if (stat(path_.c_str(), &now) == 0 && now.st_dev == file_.st_dev && now.st_ino == file_.st_ino)
            return true;
        faults().report(path_ +
                        " was deleted or replaced while in use; restart the service to open it again");
        return false;
    }

    // A failed write is often a full disk. The log of committed pages only shrinks at a checkpoint, and
    // the automatic one may never have run: once space comes back, checkpointing lets the log start again
    // from its beginning instead of growing into the little room there is. Tried at most five times a second.
    void afterFailure() {
        auto now = std::chrono::steady_clock::now();
        if (now - lastCheckpoint_ < std::chrono::milliseconds(200)) return;
        lastCheckpoint_ = now;
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    bool exec(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) faults().report(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }

    sqlite3* db_;
    std::string path_;
    struct stat file_;
    std::unique_ptr<Statements> statements_;
    std::chrono::steady_clock::time_point lastCheckpoint_{};
    std::optional<int64_t> forgetAt_;
    int64_t nextRetention_ = 0;
    int64_t dataVersion_ = -1;
};

// Columns that databases made before them lack; their old rows read as sent from an unknown address.
bool addColumns(sqlite3* db, char** message) {
    bool hasAddress = false;
    sqlite3_exec(
        db, "SELECT 1 FROM pragma_table_info('scores') WHERE name = 'address'",
        [](void* found, int, char**, char**) {
            *static_cast<bool*>(found) = true;
            return 0;
        },
        &hasAddress, nullptr);
    return hasAddress || sqlite3_exec(db, "ALTER TABLE scores ADD COLUMN address TEXT NOT NULL DEFAULT ''", nullptr,
                                      nullptr, message) == SQLITE_OK;
}

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path, std::string& error) {
    std::error_code ec;
    auto dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Only this service's own connections contend, each for a short transaction.
    sqlite3_busy_timeout(db, 3000);
    char* message = nullptr;
    struct stat file {};
    // synchronous FULL: a score answered with 200 survives a crash or power loss.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0;",
                     nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK || !addColumns(db, &message) ||
        stat(path.c_str(), &file) != 0) {
        error = "cannot prepare " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    auto storage = std::make_unique<SqliteStorage>(db, path, file);
    if (!storage->prepare()) {
        error = "cannot prepare " + path + ": " + sqlite3_errmsg(db);
        return nullptr;
    }
    return storage;
}

}  // namespace service
