/*
 * Wraps SQLite's C calls so that a failing open, prepare, bind, step or exec becomes a thrown
 * AppError. Database opens the connection and prepares statements, and each Statement keeps the
 * connection's handle beside its own, because SQLite stores error messages on the connection.
 * Moves leave null handles behind, so each handle is released once. Lock waits are opt-in:
 * wait_when_busy installs wait_for_lock, which SQLite then calls from inside a step or exec that
 * meets a lock.
 */
#include "core/platform/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/platform/work_ticks.hpp"

namespace qm::sqlite {
namespace {

// The connection holds only the message of its latest failure, so this must run before any other
// call on it. Without a connection the general text for the code is used.
[[noreturn]] void throw_for(sqlite3* db, int rc) {
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw AppError::sqlite(message ? message : sqlite3_errstr(rc));
}

// Waits for another connection's lock as SQLite's own busy timeout does (its pauses, up to the
// limit in milliseconds that `limit_ms` carries), counting each pause as work done: a helper
// process waiting for another process's transaction is not stuck, and the wait has its bound.
int wait_for_lock(void* limit_ms, int times) {
    constexpr std::array<std::int64_t, 12> kPauses{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // Entry i is the sum of the pauses before i, so kWaited[3] is 1 + 2 + 5 = 8. The two tables
    // must change together.
    constexpr std::array<std::int64_t, 12> kWaited{0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    const auto limit = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(limit_ms));
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(times), kPauses.size() - 1);
    // Past the table's end each further call adds the last pause. With times 13, at is 11 and
    // waited is 228 + 100 * 2 = 428; under a limit of 500 the pause is cut to 72, and the next
    // call finds 528 waited and gives up.
    const std::int64_t waited = kWaited[at] + kPauses.back() * (times - static_cast<std::int64_t>(at));
    const std::int64_t pause = std::min(kPauses[at], limit - waited);
    // Zero tells SQLite to stop retrying, and the statement then fails as busy.
    if (pause <= 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    platform::tick_work();
    return 1;
}

}  // namespace

bool is_busy(const AppError& error) noexcept {
    // The thrown error carries SQLite's text but not its code, so the text is compared. A lock
    // within one connection reads "database table is locked" and does not match.
    return error.kind() == ErrorKind::Sqlite && error.payload().starts_with(sqlite3_errstr(SQLITE_BUSY));
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::fail() const { throw_for(db_, sqlite3_errcode(db_)); }

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go
    // away before step.
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) fail();
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
    return *this;
}

bool Statement::step() {
    int rc = SQLITE_OK;
    {
        const platform::CallUnderWay working;
        rc = sqlite3_step(stmt_);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw_for(db_, rc);
}

void Statement::run() {
    while (step()) {
    }
    // Ends the statement's hold on the database and lets it be bound and run again.
    reset();
}

// The result is dropped because sqlite3_reset only repeats the failure of the last step, which
// step has already thrown.
void Statement::reset() { sqlite3_reset(stmt_); }

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::string> Statement::text(int column) const {
    // The text is asked for before its length: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then counts the converted bytes. Using that count also keeps NUL
    // characters inside the text.
    const unsigned char* bytes = sqlite3_column_text(stmt_, column);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Database Database::open_with(const std::string& name) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                                           SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Database db(raw);  // a failed open still hands out a handle to close
    // The message is read while db still owns the handle; unwinding closes it afterwards.
    if (rc != SQLITE_OK) throw_for(raw, rc);
    return db;
}

Database Database::open(const std::filesystem::path& path) {
    const std::string name = path.string();
    // c_str() would end at the NUL, so SQLite would open a file with a shorter name than the one
    // asked for.
    if (name.find('\0') != std::string::npos) throw AppError::sqlite("the database path holds a NUL character");
    return open_with(name);
}

Database Database::open_memory() { return open_with(":memory:"); }

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // With sqlite3_close_v2 a Statement that is still alive keeps the connection until it is
        // finalized, so the two may be destroyed in either order.
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

void Database::wait_when_busy(std::chrono::milliseconds limit) {
    // The limit travels inside the handler's pointer argument, so no storage has to outlive this
    // call or follow a move. A negative limit becomes 0, which removes the handler and makes a
    // held lock fail at once.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT32_MAX);
    const int rc = ms == 0 ? sqlite3_busy_handler(db_, nullptr, nullptr)
                           : sqlite3_busy_handler(db_, wait_for_lock, reinterpret_cast<void*>(static_cast<std::intptr_t>(ms)));
    if (rc != SQLITE_OK) throw_for(db_, rc);
}

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs NUL-terminated text, which a view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    int rc = SQLITE_OK;
    {
        const platform::CallUnderWay working;
        rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    }
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied before being freed.
        std::string why = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw AppError::sqlite(std::move(why));
    }
}

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw_for(db_, rc);
    }
    return Statement(db_, stmt);
}

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

// transaction() asks this before its ROLLBACK, since SQLite may already have rolled back by itself
// after some errors.
bool Database::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

}  // namespace qm::sqlite
