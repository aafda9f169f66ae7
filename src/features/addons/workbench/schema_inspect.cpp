#include "features/addons/workbench/schema_inspect.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons {

namespace {

[[noreturn]] void fail(std::string_view label) { throw AppError::other(database_failure_text(label)); }

// A row that is too short and a SQL NULL both fail the step under its label. The result refers
// into the row, so it is valid only while the row lives.
const std::string& text_at(const ServerRow& row, std::size_t i, std::string_view label) {
    if (i >= row.size() || !row[i]) fail(label);
    return *row[i];
}

// The order of the columns in each query is a contract with the functions below, which read the
// rows by index. Moving or adding a column means changing its reader too.
struct CatalogQueries {
    std::string_view driver;  // the labels' first word
    std::string_view columns;
    std::string_view indexes;
    std::string_view foreign_keys;
};

// DATABASE() limits all three to the database the connection has selected. The index query folds
// the one row per indexed column into one row per index, with the columns listed in index order.
constexpr CatalogQueries kMysql{
    "MySQL",
    "SELECT c.TABLE_SCHEMA, c.TABLE_NAME, t.TABLE_TYPE, c.COLUMN_NAME, c.COLUMN_TYPE, c.IS_NULLABLE, c.COLUMN_DEFAULT "
    "FROM information_schema.COLUMNS c JOIN information_schema.TABLES t USING (TABLE_SCHEMA, TABLE_NAME) "
    "WHERE c.TABLE_SCHEMA = DATABASE() ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION",
    "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, NON_UNIQUE, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR "
    "', ') AS COLUMNS_LIST FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() GROUP BY TABLE_SCHEMA, "
    "TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY TABLE_NAME, INDEX_NAME",
    "SELECT TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
    "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = DATABASE() AND "
    "REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION",
};

// These cover each schema but the two system ones. The index query returns four columns, not five
// as for MySQL: the server's whole CREATE INDEX statement stands in for the uniqueness flag and
// the column list.
constexpr CatalogQueries kPostgres{
    "PostgreSQL",
    "SELECT c.table_schema, c.table_name, t.table_type, c.column_name, c.data_type, c.is_nullable, c.column_default "
    "FROM information_schema.columns c JOIN information_schema.tables t USING (table_schema, table_name) WHERE "
    "c.table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY c.table_schema, c.table_name, "
    "c.ordinal_position",
    "SELECT schemaname, tablename, indexname, indexdef FROM pg_indexes WHERE schemaname NOT IN ('pg_catalog', "
    "'information_schema') ORDER BY schemaname, tablename, indexname",
    // From the catalog rather than information_schema: its constraint views show only tables
    // the user owns or may change, so a read-only account would see no key at all, and they
    // pair every column of a key with every referenced one. Here the columns go in key order,
    // each with its own referenced column.
    "SELECT ns.nspname, cl.relname, con.conname, att.attname, fns.nspname, fcl.relname, fatt.attname "
    "FROM pg_catalog.pg_constraint con JOIN pg_catalog.pg_class cl ON cl.oid = con.conrelid "
    "JOIN pg_catalog.pg_namespace ns ON ns.oid = cl.relnamespace JOIN pg_catalog.pg_class fcl ON fcl.oid = con.confrelid "
    "JOIN pg_catalog.pg_namespace fns ON fns.oid = fcl.relnamespace "
    "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, fattnum, ord) "
    "JOIN pg_catalog.pg_attribute att ON att.attrelid = con.conrelid AND att.attnum = k.attnum "
    "JOIN pg_catalog.pg_attribute fatt ON fatt.attrelid = con.confrelid AND fatt.attnum = k.fattnum "
    "WHERE con.contype = 'f' AND ns.nspname NOT IN ('pg_catalog', 'information_schema') "
    "ORDER BY ns.nspname, cl.relname, con.conname, k.ord",
};

// Folds ASCII letters only, in its own copy of the text, so the needle must be given in upper
// case.
bool upper_contains(std::string text, std::string_view needle) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text.find(needle) != std::string::npos;
}

// Reads the row shape of the chosen driver. A MySQL row (shop, orders, idx_a, 0, "a, b") gives the
// definition "idx_a (a, b)" and a unique index; a PostgreSQL row brings its definition ready-made.
void attach_indexes(SchemaTables& tables, const std::vector<ServerRow>& rows, bool mysql, std::string_view label) {
    for (const auto& row : rows) {
        const auto it = tables.find({text_at(row, 0, label), text_at(row, 1, label)});
        // An index can belong to a relation the columns query does not list, such as a PostgreSQL
        // materialized view; it is passed over, not treated as an error.
        if (it == tables.end()) continue;
        const std::string& name = text_at(row, 2, label);
        DatabaseIndex index{name, {}, false};
        if (mysql) {
            // The list is NULL when no part of the index is a plain column, as with a MySQL index
            // made only of expressions, so it is read without text_at, which would fail the
            // inspection.
            const std::string list = row.size() > 4 && row[4] ? *row[4] : "";
            index.definition = fmt::format("{} ({})", name, list);
            // The catalog column is NON_UNIQUE, hence the test for "0".
            index.unique = text_at(row, 3, label) == "0";
        } else {
            index.definition = text_at(row, 3, label);
            index.unique = upper_contains(index.definition, " UNIQUE INDEX ");
        }
        it->second.indexes.push_back(std::move(index));
    }
}

// SQLite -------------------------------------------------------------------------------------

struct Finalize {
    // Runs on the throwing paths of each_row as well, so a statement does not outlive its
    // connection.
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The text must be fetched before its size: the first call may convert the value, and
// sqlite3_column_bytes then counts the converted bytes. NULL becomes an empty string, so callers
// that must tell the two apart check the column type first.
std::string column_text(sqlite3_stmt* s, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Every row of a statement, each read by `read`; any failure, or a value `read` refuses, gives
// the label's failure text.
template <class Read>
void each_row(sqlite3* db, const std::string& sql, std::string_view label, Read&& read) {
    sqlite3_stmt* raw = nullptr;
    // SQLite reports success with a null statement when the text holds no SQL, so the pointer is
    // checked as well. On an error it also leaves the pointer null, so there is nothing to release
    // here.
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), 0, &raw, nullptr) != SQLITE_OK || !raw)
        fail(label);
    std::unique_ptr<sqlite3_stmt, Finalize> statement(raw);
    while (true) {
        const int stepped = sqlite3_step(raw);
        if (stepped == SQLITE_DONE) return;
        // Any code other than a row or the end, such as a busy or corrupt file, ends the whole
        // read.
        if (stepped != SQLITE_ROW || !read(raw)) fail(label);
    }
}

std::string quoted_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Columns are appended in row order, so they stand in table order only because the query sorts by
// ordinal position. Rows of one table need not be adjacent, since the map finds their entry again.
SchemaTables group_schema_columns(const std::vector<ServerRow>& rows, std::string_view label) {
    SchemaTables tables;
    for (const auto& row : rows) {
        auto [it, inserted] = tables.try_emplace({text_at(row, 0, label), text_at(row, 1, label)});
        // The table's own fields come from its first row; later rows of the same table add only a
        // column.
        if (inserted) {
            it->second.schema = it->first.first;
            it->second.name = it->first.second;
            it->second.object_type = text_at(row, 2, label);
        }
        // The default is the one value that may be NULL or absent; both mean the column has none.
        it->second.columns.push_back(DatabaseColumn{text_at(row, 3, label), text_at(row, 4, label),
                                                    text_at(row, 5, label) == "YES",
                                                    row.size() > 6 ? row[6] : std::nullopt});
    }
    // Counts distinct tables and views, not rows: 10,000 pass and 10,001 throw, however many
    // columns they have.
    if (tables.size() > kSchemaObjectLimit)
        throw AppError::invalid("The database schema exceeds the 10,000 object limit.");
    return tables;
}

// Two rows of one constraint, (x to p) and (y to q), become a single key with columns [x, y] and
// referenced columns [p, q]. The two lists pair by position, so both grow together on each row.
void attach_schema_foreign_keys(SchemaTables& tables, const std::vector<ServerRow>& rows, std::string_view label) {
    // The table is part of the key because PostgreSQL lets two tables use the same constraint
    // name; by name alone their columns would merge into one key.
    std::map<std::tuple<std::string, std::string, std::string>, DatabaseForeignKey> keys;
    for (const auto& row : rows) {
        auto [it, inserted] = keys.try_emplace({text_at(row, 0, label), text_at(row, 1, label), text_at(row, 2, label)});
        if (inserted) {
            it->second.name = std::get<2>(it->first);
            it->second.referenced_table = fmt::format("{}.{}", text_at(row, 4, label), text_at(row, 5, label));
        }
        it->second.columns.push_back(text_at(row, 3, label));
        it->second.referenced_columns.push_back(text_at(row, 6, label));
    }
    for (auto& [key, fk] : keys)
        if (auto t = tables.find({std::get<0>(key), std::get<1>(key)}); t != tables.end())
            t->second.foreign_keys.push_back(std::move(fk));
}

// Any driver but MySQL gets the PostgreSQL queries, so a SQLite profile belongs in
// sqlite_schema_inspect. The three queries share one connection, and each has its own time limit.
DatabaseSchema server_schema_inspect(const DatabaseProfileInput& profile, const std::optional<std::string>& password) {
    const bool mysql = profile.driver == DatabaseDriver::mysql;
    const CatalogQueries& q = mysql ? kMysql : kPostgres;
    const auto session = connect_server_profile(profile, password);
    const std::string columns_label = fmt::format("{} schema inspection", q.driver);
    const std::string index_label = fmt::format("{} index inspection", q.driver);
    const std::string fk_label = fmt::format("{} foreign key inspection", q.driver);
    // The label goes to both calls, so a failed query and an unreadable value in its rows are
    // reported as the same step.
    SchemaTables tables = group_schema_columns(fetch_inspection_rows(*session, columns_label, q.columns), columns_label);
    attach_indexes(tables, fetch_inspection_rows(*session, index_label, q.indexes), mysql, index_label);
    attach_schema_foreign_keys(tables, fetch_inspection_rows(*session, fk_label, q.foreign_keys), fk_label);
    DatabaseSchema schema{profile.name, profile.driver, {}};
    // The map's order carries over: tables end up sorted by schema, then name.
    for (auto& [key, table] : tables) schema.tables.push_back(std::move(table));
    return schema;
}

DatabaseSchema sqlite_schema_inspect(const std::string& profile_name, const std::filesystem::path& file) {
    const SqliteConnection db = open_sqlite_read_only(file);
    DatabaseSchema schema{profile_name, DatabaseDriver::sqlite, {}};
    each_row(db.get(),
             "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%' ORDER BY name",
             "SQLite schema inspection", [&](sqlite3_stmt* s) {
                 schema.tables.push_back(DatabaseSchemaObject{"main", column_text(s, 0), column_text(s, 1), {}, {}, {}});
                 return true;
             });
    for (auto& table : schema.tables) {
        const std::string name = quoted_identifier(table.name);
        each_row(db.get(), fmt::format("PRAGMA table_info({})", name), "SQLite column inspection", [&](sqlite3_stmt* s) {
            std::optional<std::string> fallback;
            // Without this check a column with no default would look like one whose default is
            // empty text. A declared default arrives as its SQL text, so DEFAULT 'x' keeps its
            // quotes.
            if (sqlite3_column_type(s, 4) != SQLITE_NULL) fallback = column_text(s, 4);
            table.columns.push_back(
                DatabaseColumn{column_text(s, 1), column_text(s, 2), sqlite3_column_int64(s, 3) == 0, std::move(fallback)});
            return true;
        });
        each_row(db.get(), fmt::format("PRAGMA index_list({})", name), "SQLite index inspection", [&](sqlite3_stmt* s) {
            const std::string index = column_text(s, 1);
            table.indexes.push_back(DatabaseIndex{index, index, sqlite3_column_int64(s, 2) != 0});
            return true;
        });
        std::map<std::int64_t, DatabaseForeignKey> keys;
        each_row(db.get(), fmt::format("PRAGMA foreign_key_list({})", name), "SQLite foreign key inspection",
                 [&](sqlite3_stmt* s) {
                     // A key whose parent columns are only implied (the parent's primary key) has
                     // no column to report.
                     if (sqlite3_column_type(s, 4) == SQLITE_NULL) return false;
                     const std::int64_t id = sqlite3_column_int64(s, 0);
                     auto [it, inserted] = keys.try_emplace(id);
                     if (inserted) {
                         it->second.name = fmt::format("fk_{}_{}", table.name, id);
                         it->second.referenced_table = column_text(s, 2);
                     }
                     it->second.columns.push_back(column_text(s, 3));
                     it->second.referenced_columns.push_back(column_text(s, 4));
                     return true;
                 });
        for (auto& [id, fk] : keys) table.foreign_keys.push_back(std::move(fk));
    }
    return schema;
}

// Turns any standard exception from the encoder into an AppError that keeps its message.
std::string encode_database_schema(const DatabaseSchema& schema) {
    try {
        return records::to_json(schema);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("Database schema encoding failed: {}", e.what()));
    }
}

}  // namespace qm::addons
