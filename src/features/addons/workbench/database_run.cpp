/*
 * Runs one gated request against the database its profile names. Both drivers' paths start from
 * the text the gate returned, never from the caller's. SQLite then goes to its own query function,
 * while server drivers connect first and get their statement from database_statement_text.
 */
#include "features/addons/workbench/database_run.hpp"

#include <chrono>

#include "core/error/app_error.hpp"
#include "features/addons/workbench/server_session.hpp"
#include "features/addons/workbench/sql_gate.hpp"
#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons {

std::string database_statement_text(DatabaseDriver driver, const DatabaseRunRequest& gated) {
    // Query mode sends the gated text unchanged; for "SELECT 1" in explain mode PostgreSQL gets
    // "EXPLAIN (FORMAT TEXT) SELECT 1" and other drivers "EXPLAIN SELECT 1".
    if (gated.mode == DatabaseQueryMode::query) return gated.sql;
    if (driver == DatabaseDriver::postgresql) return "EXPLAIN (FORMAT TEXT) " + gated.sql;
    return "EXPLAIN " + gated.sql;
}

std::filesystem::path sqlite_profile_file(const DatabaseProfileInput& profile,
                                          const std::optional<std::string>& repository_path) {
    if (!repository_path) throw AppError::invalid("Open a repository before using a SQLite profile.");
    return resolve_sqlite_database_path(*repository_path, profile.sqlitePath.value_or(""));
}

DatabaseQueryResult run_database_request(DatabaseRunRequest request, const DatabaseProfileInput& profile,
                                         const std::optional<std::string>& password,
                                         const std::optional<std::string>& repository_path) {
    // The gate must run before anything is opened, so a refused statement touches no file or
    // server.
    const DatabaseRunRequest gated = validate_read_only_sql(profile.driver, std::move(request));
    if (profile.driver == DatabaseDriver::sqlite) return sqlite_read_only_query(sqlite_profile_file(profile, repository_path), gated);

    const auto session = connect_server_profile(profile, password);
    // Started after the connection is made, so elapsed_ms leaves out connecting and logging in.
    const auto start = std::chrono::steady_clock::now();
    DatabaseQueryResult result =
        server_read_only_query(*session, database_statement_text(profile.driver, gated), gated.mode, gated.row_limit);
    result.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return result;
}

}  // namespace qm::addons
