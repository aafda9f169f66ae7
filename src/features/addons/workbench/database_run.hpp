#pragma once
// One database workbench run: the request through the SQL gate, then the profile's database
// opened for it alone (a SQLite file inside the open repository, or a server connection with the
// stored password), the one statement run read-only under the limits, and everything closed
// before the result is returned. Blocking: callers run it on the blocking pool.
#include <optional>
#include <string>

#include "features/addons/workbench/database_result.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

// The SQL the server is sent for the gated text: in explain mode the driver's EXPLAIN prefix.
std::string database_statement_text(DatabaseDriver driver, const DatabaseRunRequest& gated);

// Throws AppError: the gate's refusals, "Open a repository before using a SQLite profile.", the
// path, connection, time-limit and failure texts of each driver.
DatabaseQueryResult run_database_request(DatabaseRunRequest request, const DatabaseProfileInput& profile,
                                         const std::optional<std::string>& password,
                                         const std::optional<std::string>& repository_path);

// The SQLite file of a profile inside the open repository. Throws AppError Invalid "Open a
// repository before using a SQLite profile." or the path refusals.
std::filesystem::path sqlite_profile_file(const DatabaseProfileInput& profile,
                                          const std::optional<std::string>& repository_path);

}  // namespace qm::addons
