#pragma once
// The schema the database workbench inspects (`addon_database_inspect`): the tables of one
// profile's database with their columns, indexes and foreign keys. The same record, written
// compactly, is what the host hands to the add-on command that analyses it. Written only;
// camelCase keys in declaration order.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/invocation_records.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

struct DatabaseColumn {
    std::string name;
    std::string data_type;
    bool nullable = false;
    std::optional<std::string> default_value;
};

constexpr auto record_fields(const DatabaseColumn*) {
    using namespace records;
    using R = DatabaseColumn;
    return record<R>("DatabaseColumn", req("name", &R::name), req("dataType", &R::data_type),
                     req("nullable", &R::nullable), opt("defaultValue", &R::default_value));
}

struct DatabaseIndex {
    std::string name;
    std::string definition;
    bool unique = false;
};

constexpr auto record_fields(const DatabaseIndex*) {
    using namespace records;
    using R = DatabaseIndex;
    return record<R>("DatabaseIndex", req("name", &R::name), req("definition", &R::definition),
                     req("unique", &R::unique));
}

struct DatabaseForeignKey {
    std::string name;
    std::vector<std::string> columns;
    std::string referenced_table;
    std::vector<std::string> referenced_columns;
};

constexpr auto record_fields(const DatabaseForeignKey*) {
    using namespace records;
    using R = DatabaseForeignKey;
    return record<R>("DatabaseForeignKey", req("name", &R::name), req("columns", &R::columns),
                     req("referencedTable", &R::referenced_table), req("referencedColumns", &R::referenced_columns));
}

struct DatabaseSchemaObject {
    std::string schema;
    std::string name;
    std::string object_type;  // the database's own table-type text
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseIndex> indexes;
    std::vector<DatabaseForeignKey> foreign_keys;
};

constexpr auto record_fields(const DatabaseSchemaObject*) {
    using namespace records;
    using R = DatabaseSchemaObject;
    return record<R>("DatabaseSchemaObject", req("schema", &R::schema), req("name", &R::name),
                     req("objectType", &R::object_type), req("columns", &R::columns), req("indexes", &R::indexes),
                     req("foreignKeys", &R::foreign_keys));
}

struct DatabaseSchema {
    std::string profile_name;
    DatabaseDriver driver = DatabaseDriver::sqlite;
    std::vector<DatabaseSchemaObject> tables;
};

constexpr auto record_fields(const DatabaseSchema*) {
    using namespace records;
    using R = DatabaseSchema;
    return record<R>("DatabaseSchema", req("profileName", &R::profile_name), req("driver", &R::driver),
                     req("tables", &R::tables));
}

// The reply of `addon_database_inspect`: the schema, and what the add-on command made of it.
struct DatabaseInspection {
    DatabaseSchema schema;
    addons::CommandResult analysis;
};

constexpr auto record_fields(const DatabaseInspection*) {
    using namespace records;
    using R = DatabaseInspection;
    return record<R>("DatabaseInspection", req("schema", &R::schema), req("analysis", &R::analysis));
}

}  // namespace qm::addons
