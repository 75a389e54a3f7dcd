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

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL, score INTEGER NOT NULL, at INTEGER NOT NULL,
  location TEXT NOT NULL, device TEXT NOT NULL, platform TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, at, id);
CREATE INDEX IF NOT EXISTS scores_by_time ON scores (at);
CREATE TABLE IF NOT EXISTS submit_ids (id TEXT PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS submit_ids_by_time ON submit_ids (at);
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
                           q.forgetIds.bind(1, *forgetAt_ - kSubmitIdSeconds).run())) {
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

    // Done in the next submit's transaction, so it costs no sync of its own.
    void forget(int64_t now) override { forgetAt_ = now; }

    // The log's pages are copied into the database here rather than by the commit that fills the log, so
    // a submit never waits for a checkpoint; writers go on meanwhile.
    void tidy() override {
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    bool top(int64_t since, int limit, std::vector<Row>& out) override {
        Statement& q = statements_->top;
        q.bind(1, since).bind(2, static_cast<int64_t>(limit));
        out.clear();
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            out.push_back(
                Row{q.integer(0), q.text(1), q.integer(2), q.integer(3), q.text(4), q.text(5), q.text(6)});
        q.reset();
        return rc == SQLITE_DONE;
    }

  private:
    struct Statements {
        explicit Statements(sqlite3* db)
            : seen(db, "SELECT 1 FROM submit_ids WHERE id = ?1"),
              count(db, "SELECT count(*) FROM recent_submits WHERE address = ?1 AND at > ?2"),
              note(db, "INSERT INTO recent_submits (address, at) VALUES (?1, ?2)"),
              keepId(db, "INSERT INTO submit_ids (id, at) VALUES (?1, ?2)"),
              insert(db,
                     "INSERT INTO scores (name, score, at, location, device, platform) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
              forgetSubmits(db, "DELETE FROM recent_submits WHERE at <= ?1"),
              forgetIds(db, "DELETE FROM submit_ids WHERE at <= ?1"),
              top(db,
                  "SELECT id, name, score, at, location, device, platform FROM scores WHERE at >= ?1 "
                  "ORDER BY score DESC, at, id LIMIT ?2") {}
        bool ok() const {
            for (auto* s : {&seen, &count, &note, &keepId, &insert, &forgetSubmits, &forgetIds, &top})
                if (!s->ok()) return false;
            return true;
        }
        Statement seen, count, note, keepId, insert, forgetSubmits, forgetIds, top;
    };

    Outcome submitInside(Submission& s, int limitPerMinute) {
        Statements& q = *statements_;
        Row& row = s.row;
        // A retry of a score already taken is answered as taken, even once its address is at the limit.
        if (!s.submitId.empty()) {
            int rc = q.seen.bind(1, s.submitId).step();
            q.seen.reset();
            if (rc == SQLITE_ROW) return Outcome::Repeat;
            if (rc != SQLITE_DONE) return Outcome::Unavailable;
        }
        if (limitPerMinute > 0) {
            int rc = q.count.bind(1, s.address).bind(2, row.at - kLimitWindowSeconds).step();
            int64_t recent = q.count.integer(0);
            q.count.reset();
            if (rc != SQLITE_ROW) return Outcome::Unavailable;
            if (recent >= limitPerMinute) return Outcome::Limited;
            if (!q.note.bind(1, s.address).bind(2, row.at).run()) return Outcome::Unavailable;
        }
        if (!s.submitId.empty() && !q.keepId.bind(1, s.submitId).bind(2, row.at).run())
            return Outcome::Unavailable;
        q.insert.bind(1, row.name).bind(2, row.score).bind(3, row.at);
        if (!q.insert.bind(4, row.location).bind(5, row.device).bind(6, row.platform).run())
            return Outcome::Unavailable;
        row.id = sqlite3_last_insert_rowid(db_);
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
};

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
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK ||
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
