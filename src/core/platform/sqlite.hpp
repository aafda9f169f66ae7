#pragma once
// SQLite behind a small RAII layer: a Database owns one connection and a Statement one prepared
// statement, both freed on every way out of the scope. Every failure throws AppError Sqlite with
// SQLite's own message ("sqlite error: {}"). Values are bound by position (1-based) and read by
// column (0-based).
//
//   auto db = sqlite::Database::open(path);
//   db.exec("CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v INTEGER)");
//   sqlite::transaction(db, [&] {
//       auto insert = db.prepare("INSERT OR IGNORE INTO t(k, v) VALUES (?1, ?2)");
//       insert.bind(1, "a").bind(2, std::int64_t{1}).run();
//   });
//   auto read = db.prepare("SELECT v FROM t WHERE k = ?1");
//   read.bind(1, "a");
//   while (read.step()) use(read.int64(0));
//
// A connection is not made safe for use from several threads at once here: its owner keeps one
// lock around every use.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {
class AppError;
}

namespace qm::sqlite {

// Whether the error is SQLite's "database is locked": another connection held a lock the
// statement needed, and either the wait ran out or SQLite refused to wait because waiting could
// hold both connections for ever. The same work tried again on a fresh connection can succeed.
bool is_busy(const AppError& error) noexcept;

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind_null(int index);

    // The next row: true when there is one, false when the statement has run to its end.
    bool step();
    // Runs the statement to its end (a write), ignoring any rows.
    void run();
    // Back to the start with its bindings kept, for the next run.
    void reset();

    bool is_null(int column) const;
    std::int64_t int64(int column) const;
    // The column as text; none when it is NULL.
    std::optional<std::string> text(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    [[noreturn]] void fail() const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Opens (and creates when missing) the file read-write with URI names allowed and without
    // SQLite's own connection mutex. A path holding a NUL character is refused.
    static Database open(const std::filesystem::path& path);
    // A fresh database that lives in memory only.
    static Database open_memory();

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    // When another connection (another process) holds the lock a statement needs, the statement
    // waits for it, up to `limit`, instead of failing at once with "database is locked".
    void wait_when_busy(std::chrono::milliseconds limit);

    // Runs one or more statements separated by ";", discarding any rows.
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    // Rows the last INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;
    // False while a transaction is open.
    bool autocommit() const;

private:
    explicit Database(sqlite3* db) : db_(db) {}
    static Database open_with(const std::string& name);
    sqlite3* db_ = nullptr;
};

// Runs `work` inside "BEGIN DEFERRED" ... "COMMIT". When `work` throws, or COMMIT fails and the
// transaction is still open, it is rolled back (a failing ROLLBACK is ignored) and the first
// error goes on to the caller.
template <class F>
auto transaction(Database& db, F&& work) -> decltype(work()) {
    db.exec("BEGIN DEFERRED");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            db.exec("COMMIT");
        } else {
            auto result = work();
            db.exec("COMMIT");
            return result;
        }
    } catch (...) {
        if (!db.autocommit()) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace qm::sqlite
