/*
 * Turns a repository-relative path and one gated request into a bounded, textual query result. The
 * path is resolved first, and the file is then opened with settings that refuse writes. The
 * statement is prepared and checked again by SQLite's own parser before any step runs it. Rows are
 * then stepped one at a time, rendered as text and handed to a ResultBuilder, whose free space
 * decides how far reading goes. One Deadline serves both the callback inside SQLite and the check
 * between rows. Bad input and timeouts surface as Invalid errors, other SQLite failures as one
 * generic text per stage.
 */
#include "features/addons/workbench/sqlite_query.hpp"

#include <sys/stat.h>

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/workbench/database_run.hpp"
#include "features/addons/workbench/sql_gate.hpp"

namespace qm::addons {

namespace {

constexpr std::string_view kTimeLimitText = "The database query exceeded the 15 second limit.";
constexpr std::string_view kNotInsideText = "The SQLite database must be a file inside the selected repository.";

[[noreturn]] void fail(std::string_view label) { throw AppError::other(database_failure_text(label)); }

// The shortest digits that read back to the value, written out positionally (1e300 as a one
// and three hundred zeros rather than the exact binary value's digits).
template <class F>
std::string shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    // Without a precision argument, to_chars writes the fewest digits that read back exactly, so
    // 1234.5 becomes 1.2345e+03.
    const auto done = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (done.ec != std::errc()) return fmt::format("{}", value);
    const std::string_view text(buffer.data(), done.ptr);  // -d.ddde+XX
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const int exponent = std::stoi(std::string(text.substr(e + 1)));
    std::string out;
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    // The mantissa without its point: 1.2345e+03 leaves the digits 12345 and, with exponent 3, a
    // point after 4 of them.
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // The decimal point stands after `point` digits.
    const int point = exponent + 1;
    // 0.00125 is 1.25e-03, so point is -2: "0.", two zeros, then 125.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time neither shortens nor extends the
// limit.
struct Deadline {
    Clock::time_point start;
    bool passed() const { return Clock::now() - start >= kDatabaseQueryLimit; }
};

// Progress callback: a nonzero return makes SQLite abandon the running statement with
// SQLITE_INTERRUPT, which query_error turns into the time limit text.
int deadline_check(void* data) { return static_cast<const Deadline*>(data)->passed() ? 1 : 0; }

[[noreturn]] void query_error(sqlite3* db) {
    // The mask reduces an extended result code to its primary code. The code belongs to the
    // connection's latest call, so this must run before another call on the handle.
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_INTERRUPT) throw AppError::invalid(std::string(kTimeLimitText));
    fail("SQLite query");
}

struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The type is read before any accessor, because SQLite leaves it undefined once a value has been
// converted.
std::string cell_text(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL: return "NULL";
        case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: return format_float_cell(sqlite3_column_double(statement, column));
        case SQLITE_BLOB: {
            // The pointer is fetched before the byte count, the order SQLite asks for. An empty
            // blob yields a null pointer, hence the fallback to "".
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return format_binary_cell_base64(std::string_view(data ? data : "", sqlite3_column_bytes(statement, column)));
        }
        default: {
            // SQLite does not verify that stored text is valid UTF-8, so the bytes go through
            // utf8::lossy before they enter the result.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return utf8::lossy(std::string_view(text ? text : "", sqlite3_column_bytes(statement, column)));
        }
    }
}

}  // namespace

std::string database_failure_text(std::string_view label) {
    return fmt::format("{} failed. Check the profile, least-privilege account, TLS, and database availability.", label);
}

std::string format_binary_cell_base64(std::string_view bytes) { return "base64:" + base64::encode(bytes); }

std::string format_float_cell(double value) { return shortest(value); }
// Kept apart from the double overload because widening changes the digits: 0.1f prints as 0.1 here
// but as 0.10000000149011612 once it is a double.
std::string format_float_cell(float value) { return shortest(value); }

std::filesystem::path resolve_sqlite_database_path(const std::filesystem::path& repository, std::string_view sqlite_path) {
    const auto root = confine::real_path(repository);
    if (!root) throw AppError::invalid("The selected repository is unavailable.");
    const auto normalised = confine::normalize_relative(sqlite_path);
    if (!normalised) throw AppError::invalid(std::string(kNotInsideText));
    // The path gate's walk: a link on the way is followed and judged where it leads.
    const auto landed = confine::land_beneath(*root, *normalised);
    if (!landed) throw AppError::invalid("The SQLite database file does not exist in this repository.");
    // Judged before stat, so a path that leads outside the repository is refused without touching
    // its target.
    if (landed->escapes || landed->git_folder) throw AppError::invalid(std::string(kNotInsideText));
    const std::filesystem::path resolved = landed->root / landed->resolved;
    struct stat st {};
    if (landed->kind == confine::TargetKind::Missing || ::stat(resolved.c_str(), &st) != 0)
        throw AppError::invalid("The SQLite database file does not exist in this repository.");
    // An empty resolved path means the repository root itself. Directories, pipes and devices fail
    // the regular file test.
    if (landed->resolved.empty() || !S_ISREG(st.st_mode)) throw AppError::invalid(std::string(kNotInsideText));
    return resolved;
}

void SqliteClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqliteConnection open_sqlite_read_only(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is checked: a failed open usually still hands back a handle that has
    // to be closed, and fail throws.
    SqliteConnection db(raw);
    if (opened != SQLITE_OK) fail("SQLite connection");
    int unused = 0;
    // Each setting must succeed; the first failure stops the chain, and the handle is closed as
    // the exception leaves.
    if (sqlite3_busy_timeout(db.get(), kSqliteBusyTimeoutMs) != SQLITE_OK ||
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, &unused) != SQLITE_OK ||
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused) != SQLITE_OK ||
        sqlite3_exec(db.get(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("SQLite connection");
    return db;
}

DatabaseQueryResult sqlite_read_only_query(const std::filesystem::path& file, const DatabaseRunRequest& request) {
    SqliteConnection db = open_sqlite_read_only(file);
    const std::string sql = database_statement_text(DatabaseDriver::sqlite, request);
    // Starts after the file is open, so neither the limit nor elapsed_ms includes opening. SQLite
    // keeps this object's address, so it must outlive every step.
    Deadline deadline{Clock::now()};
    sqlite3_progress_handler(db.get(), 1000, &deadline_check, &deadline);

    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()), 0, &raw, &tail) != SQLITE_OK)
        query_error(db.get());
    // Declared after db, so it is finalized before the connection closes on every way out.
    std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(raw);
    // SQLite's own reading must agree with the gate: one statement, nothing after it but blanks,
    // comments and semicolons, and none that writes.
    const std::string_view rest(tail ? tail : "", tail ? sql.size() - static_cast<std::size_t>(tail - sql.c_str()) : 0);
    sqlite3_stmt* next = nullptr;
    const char* after = nullptr;
    // For "SELECT 1; SELECT 2" the rest compiles to a second statement and is refused; a trailing
    // comment compiles to none. A rest that fails to compile counts as more too.
    const bool more = !rest.empty() &&
                      (sqlite3_prepare_v3(db.get(), rest.data(), static_cast<int>(rest.size()), 0, &next, &after) != SQLITE_OK ||
                       next != nullptr);
    sqlite3_finalize(next);
    // The statement is null when the text held only blanks or comments. The read-only test applies
    // to query mode alone, since EXPLAIN describes a statement without running it.
    if (!statement || more || (request.mode == DatabaseQueryMode::query && !sqlite3_stmt_readonly(statement.get())))
        throw AppError::invalid("Only one read-only SELECT or WITH query is allowed.");
    // SQLite treats an unbound parameter as NULL, so "WHERE id = ?" would quietly match nothing
    // instead of failing.
    if (sqlite3_bind_parameter_count(statement.get()) != 0) fail("SQLite query");

    ResultBuilder builder(request.mode, request.row_limit);
    const int columns = sqlite3_column_count(statement.get());
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(statement.get(), c);
        names.emplace_back(name ? name : "");
    }
    // SQLite types belong to values rather than result columns, so every column reports "dynamic".
    builder.set_columns(std::move(names), std::vector<std::string>(static_cast<std::size_t>(columns), "dynamic"));
    while (true) {
        const int stepped = sqlite3_step(statement.get());
        if (stepped == SQLITE_DONE) break;
        if (stepped != SQLITE_ROW) query_error(db.get());
        // Asked only with a further row in hand: a result that ends exactly at the row limit
        // leaves through SQLITE_DONE instead.
        if (!builder.room_for_row()) break;
        // Time running out between rows keeps what was collected and marks it truncated, whereas
        // an interrupt inside a step throws and discards it.
        if (deadline.passed()) {
            builder.mark_truncated();
            break;
        }
        std::vector<std::string> row;
        row.reserve(static_cast<std::size_t>(columns));
        std::uint64_t bytes = 0;
        // A cell past the cap ends the row (and the run) without rendering the rest.
        for (int c = 0; c < columns && bytes <= builder.free_bytes(); ++c) {
            row.push_back(cell_text(statement.get(), c));
            bytes += row.back().size();
        }
        // A row cut short by the cell loop has exceeded free_bytes, so it is dropped whole and
        // add_row receives only complete rows.
        if (bytes > builder.free_bytes() || !builder.add_row(std::move(row))) {
            builder.mark_truncated();
            break;
        }
    }
    DatabaseQueryResult result = std::move(builder).finish();
    result.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - deadline.start).count());
    return result;
}

}  // namespace qm::addons
