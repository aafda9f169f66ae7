#pragma once
// The first guard of a database workbench run, before any connection is opened: the request's
// SQL must be one bounded query (a SELECT, a WITH query, VALUES or a set operation of them) in
// the dialect of the profile's driver, with a row limit the reply can carry.
//
// Beside the statement's kind it refuses what a server would still write from inside a query:
// a data-changing statement in a WITH clause, SELECT … INTO (a file, a variable or a new table)
// and MySQL's executable comments ("/*! … */", "/*M! … */"), whose text the server runs while a
// parser reads a comment. Nesting deeper than 50 levels is refused before any parser recurses
// into it. The second guard is the read-only transaction the run opens around the query.
#include "features/addons/workbench_records.hpp"
#include "features/addons/workbench_request_records.hpp"

namespace qm::addons {

inline constexpr std::size_t kSqlTextLimit = 65536;
inline constexpr std::uint64_t kDatabaseRowLimit = 500;
inline constexpr std::size_t kSqlNestingLimit = 50;

// The request with its SQL trimmed, or AppError Invalid "SQL must contain one bounded read-only
// statement.", "Database row limits must be between 1 and 500.", "The SQL statement could not be
// parsed safely." or "Only one read-only SELECT or WITH query is allowed.", checked in that order.
DatabaseRunRequest validate_read_only_sql(DatabaseDriver driver, DatabaseRunRequest request);

}  // namespace qm::addons
