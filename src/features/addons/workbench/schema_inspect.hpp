#pragma once
// Reading the structure behind a database profile without touching its data: its tables and
// views with their columns, indexes and foreign keys. A server is asked three fixed catalog
// queries (each under the 15-second limit, the whole bounded to 10,000 objects); a SQLite file is
// read through its schema table and three lists per object. Blocking.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/addons/database_schema_records.hpp"
#include "features/addons/workbench/server_session.hpp"

namespace qm::addons {

inline constexpr std::size_t kSchemaObjectLimit = 10000;

// The tables found so far, by (schema, name) in byte order.
using SchemaTables = std::map<std::pair<std::string, std::string>, DatabaseSchemaObject>;

// From the rows of the columns query (schema, table, table type, column, data type, "YES" when
// nullable, default). Throws AppError Invalid "The database schema exceeds the 10,000 object
// limit." past 10,000 tables, Other with the label's failure text for a value that is not text.
SchemaTables group_schema_columns(const std::vector<ServerRow>& rows, std::string_view label);

// From the rows of the foreign-key query (schema, table, constraint, column, referenced schema,
// table and column), one key per constraint in constraint order; keys of tables not found are
// dropped.
void attach_schema_foreign_keys(SchemaTables& tables, const std::vector<ServerRow>& rows, std::string_view label);

DatabaseSchema server_schema_inspect(const DatabaseProfileInput& profile, const std::optional<std::string>& password);

// The file is already placed inside the repository. Throws AppError Other with the step's
// "SQLite … inspection" failure text.
DatabaseSchema sqlite_schema_inspect(const std::string& profile_name, const std::filesystem::path& file);

// Throws AppError Other "Database schema encoding failed: {}".
std::string encode_database_schema(const DatabaseSchema& schema);

}  // namespace qm::addons
