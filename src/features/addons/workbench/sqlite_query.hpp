#pragma once
// The SQLite side of a database workbench run: the profile's file found inside the open
// repository (links resolved, so a link cannot lead out of it), opened read-only and defensive,
// and one gated query read into a result under the row limit, the byte cap and the 15-second
// limit.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "features/addons/workbench/database_result.hpp"

struct sqlite3;

namespace qm::addons {

inline constexpr std::chrono::seconds kDatabaseQueryLimit{15};
inline constexpr int kSqliteBusyTimeoutMs = 5000;

// "{label} failed. Check the profile, least-privilege account, TLS, and database availability."
std::string database_failure_text(std::string_view label);

// "base64:" and the bytes in padded standard base64.
std::string format_binary_cell_base64(std::string_view bytes);

// A float as its shortest decimal digits that read back to the same value, positionally,
// "inf", "-inf" or "NaN".
std::string format_float_cell(double value);
std::string format_float_cell(float value);

// The real path of the SQLite file `sqlite_path` (relative) names inside the repository. Throws
// AppError Invalid "The selected repository is unavailable.", "The SQLite database file does
// not exist in this repository." or "The SQLite database must be a file inside the selected
// repository.".
std::filesystem::path resolve_sqlite_database_path(const std::filesystem::path& repository, std::string_view sqlite_path);

struct SqliteClose {
    void operator()(sqlite3* db) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

// Opens the file read-only without SQLite's mutex, with the busy timeout, defensive mode (no
// writes through the schema, no shadow-table tricks), trusted_schema off (no functions run from
// views or triggers the file defines) and query_only on. Throws AppError Other with the
// "SQLite connection" failure text.
SqliteConnection open_sqlite_read_only(const std::filesystem::path& file);

// Runs one request the SQL gate passed (the explain mode prefixes EXPLAIN) on the file. Besides
// the gate, SQLite itself must read the text as one statement that does not write. Throws
// AppError (the 15-second text for a statement the deadline interrupted).
DatabaseQueryResult sqlite_read_only_query(const std::filesystem::path& file, const DatabaseRunRequest& request);

}  // namespace qm::addons
