// The embedded backend: one SQLite file in WAL mode, each commit synced before it is answered.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "storage.h"

namespace service {

namespace {

// Keeps scores in one SQLite file through a single connection per storage object. openSqlite
// prepares the file and its tables, then hands the connection to SqliteStorage, which closes it
// when destroyed. A submit wraps its whole batch in one transaction, runs the rate limit and the
// insert for each row inside it, and copies the outcomes to the caller only after the commit.
// Reads go through top, and Statement finalizes each prepared query when it leaves scope.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL, score INTEGER NOT NULL, at INTEGER NOT NULL,
  location TEXT NOT NULL, device TEXT NOT NULL, platform TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, at, id);
CREATE INDEX IF NOT EXISTS scores_by_time ON scores (at);
CREATE TABLE IF NOT EXISTS recent_submits (address TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS recent_submits_by_address ON recent_submits (address, at);
)";

class Statement {
  public:
    // A failed prepare leaves stmt_ null, so callers test ok() before they bind or step.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, while the result columns read below count from 0.
    void bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement is stepped.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        // A NULL column gives a null pointer and becomes an empty string.
        return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStorage : public Storage {
  public:
    explicit SqliteStorage(sqlite3* db) : db_(db) {}
    ~SqliteStorage() override { sqlite3_close(db_); }

    // The batch must hold at least one row, because outcomes.back() is read after the loop.
    void submit(std::vector<Submission>& batch, int limitPerMinute) override {
        std::vector<Outcome> outcomes;
        // Set first, so that each early return below reports the whole batch as not stored.
        for (auto& s : batch) s.outcome = Outcome::Unavailable;
        // IMMEDIATE takes the write lock at once, so no other connection can add submits between
        // the count and the insert.
        if (!exec("BEGIN IMMEDIATE")) return;
        for (auto& s : batch) {
            outcomes.push_back(submitInside(s.row, s.address, limitPerMinute));
            // Only a database failure ends the batch; a Limited row is skipped and the others
            // still commit.
            if (outcomes.back() == Outcome::Unavailable) break;
        }
        if (outcomes.back() == Outcome::Unavailable || !exec("COMMIT")) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN on this
            // connection would then fail.
            exec("ROLLBACK");
            return;
        }
        for (size_t i = 0; i < batch.size(); ++i) batch[i].outcome = outcomes[i];
    }

    bool top(int64_t since, int limit, std::vector<Row>& out) override {
        Statement q(db_,
                    "SELECT id, name, score, at, location, device, platform FROM scores WHERE at >= ?1 "
                    "ORDER BY score DESC, at, id LIMIT ?2");
        if (!q.ok()) return false;
        // Rows exactly at `since` are included.
        q.bind(1, since);
        q.bind(2, static_cast<int64_t>(limit));
        out.clear();
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            out.push_back(
                Row{q.integer(0), q.text(1), q.integer(2), q.integer(3), q.text(4), q.text(5), q.text(6)});
        // Any other code means the read broke off, and `out` may then hold only part of the list.
        return rc == SQLITE_DONE;
    }

  private:
    // Runs inside the transaction opened by submit, so rows handled earlier in the same batch
    // already count towards the limit.
    Outcome submitInside(Row& row, const std::string& address, int limitPerMinute) {
        if (limitPerMinute > 0) {
            Statement prune(db_, "DELETE FROM recent_submits WHERE at <= ?1");
            Statement count(db_, "SELECT count(*) FROM recent_submits WHERE address = ?1 AND at > ?2");
            Statement note(db_, "INSERT INTO recent_submits (address, at) VALUES (?1, ?2)");
            if (!prune.ok() || !count.ok() || !note.ok()) return Outcome::Unavailable;
            // With a limit of 3 and submits at 100, 110 and 120, a row at 159 finds all three and
            // is refused; at 160 the one at 100 is gone and the row passes.
            prune.bind(1, row.at - 60);
            if (prune.step() != SQLITE_DONE) return Outcome::Unavailable;
            count.bind(1, address);
            count.bind(2, row.at - 60);
            if (count.step() != SQLITE_ROW) return Outcome::Unavailable;
            // Returning before the note is written means refused attempts do not prolong the wait.
            if (count.integer(0) >= limitPerMinute) return Outcome::Limited;
            note.bind(1, address);
            note.bind(2, row.at);
            if (note.step() != SQLITE_DONE) return Outcome::Unavailable;
        }
        Statement insert(db_,
                         "INSERT INTO scores (name, score, at, location, device, platform) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        if (!insert.ok()) return Outcome::Unavailable;
        insert.bind(1, row.name);
        insert.bind(2, row.score);
        insert.bind(3, row.at);
        insert.bind(4, row.location);
        insert.bind(5, row.device);
        insert.bind(6, row.platform);
        if (insert.step() != SQLITE_DONE) return Outcome::Unavailable;
        // The id is only meaningful if the outcome ends up Stored, since a later failure rolls
        // this insert back.
        row.id = sqlite3_last_insert_rowid(db_);
        return Outcome::Stored;
    }

    bool exec(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", message ? message : sqlite3_errstr(rc));
            sqlite3_free(message);
        }
        return rc == SQLITE_OK;
    }

    sqlite3* db_;
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path, std::string& error) {
    std::error_code ec;
    auto dir = std::filesystem::path(path).parent_path();
    // An error here is not checked, because opening the file below then fails and reports it.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can return a handle even when opening fails, and it must still be closed; closing
        // null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to ten seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    // synchronous FULL: a score answered with 200 survives a crash or power loss.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, &message) !=
            SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = "cannot prepare " + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteStorage>(db);
}

}  // namespace service
