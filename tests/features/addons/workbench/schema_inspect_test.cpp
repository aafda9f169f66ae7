// The SQLite schema inspection on files made by the sqlite3 shell, and the server renderers'
// refusals of texts that are not what their type says (no server needed for either).
#include "features/addons/workbench/schema_inspect.hpp"

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/addons/workbench/mysql_session.hpp"
#include "features/addons/workbench/postgres_session.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

// The shared end of the messages for a failed step. The step's name goes in front, and there is no
// "invalid argument: " prefix as there is for refused input.
const std::string kFailure = " failed. Check the profile, least-privilege account, TLS, and database availability.";

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a
// function returning a path cannot do. A failing script is recorded, and the test goes on with the
// returned path.
fs::path make_db(const fs::path& file, const std::string& script) {
    auto r = test::run_command({"sqlite3", file.string(), script});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return file;
}

// One database holds the awkward cases together: a quote inside a table name, a column without a
// type, a key over two columns, and a view.
TEST(SqliteSchema, TablesViewsIndexesAndKeys) {
    test::TempEnv env;
    // The inserted row has pa 1 and the default pb 3, which matches no parent row. SQLite accepts
    // it because foreign keys are not enforced by default.
    const auto file = make_db(env.root() / "app.db",
                              "CREATE TABLE parent (a INT, b INT, PRIMARY KEY (a, b));"
                              "CREATE TABLE \"odd\"\"name\" (id INTEGER PRIMARY KEY AUTOINCREMENT, x, pa INT, pb INT NOT NULL DEFAULT 3,"
                              "  FOREIGN KEY (pa, pb) REFERENCES parent (a, b));"
                              "CREATE UNIQUE INDEX odd_x ON \"odd\"\"name\" (x);"
                              "CREATE VIEW v AS SELECT a FROM parent;"
                              "INSERT INTO \"odd\"\"name\" (x, pa) VALUES (1, 1);");
    const auto schema = sqlite_schema_inspect("local", file);
    EXPECT_EQ(schema.profile_name, "local");
    EXPECT_EQ(schema.driver, DatabaseDriver::sqlite);
    std::vector<std::string> names;
    for (const auto& t : schema.tables) names.push_back(t.name + ":" + t.object_type);
    // sqlite_sequence (from AUTOINCREMENT) and the automatic indexes' owner tables are not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"odd\"name:table", "parent:table", "v:view"}));
    // The indexes into tables rest on the name order checked just above: 0 is the table with the
    // quote in its name, 1 is parent, 2 is the view.
    const auto& odd = schema.tables[0];
    EXPECT_EQ(odd.schema, "main");
    ASSERT_EQ(odd.columns.size(), 4u);
    // Column x was declared without a type, which is reported as empty text and not as a made-up
    // type.
    EXPECT_EQ(odd.columns[1].data_type, "");
    EXPECT_TRUE(odd.columns[1].nullable);
    EXPECT_FALSE(odd.columns[3].nullable);
    EXPECT_EQ(odd.columns[3].default_value, "3");
    EXPECT_EQ(odd.columns[1].default_value, std::nullopt);
    // Only odd_x is listed. An INTEGER PRIMARY KEY is SQLite's row id itself and has no separate
    // index.
    ASSERT_EQ(odd.indexes.size(), 1u);
    EXPECT_EQ(odd.indexes[0].name, "odd_x");
    EXPECT_TRUE(odd.indexes[0].unique);
    ASSERT_EQ(odd.foreign_keys.size(), 1u);
    // The key was declared without a name, so one is built from the table name and the key's
    // number: "fk_", then odd"name, then "_0".
    EXPECT_EQ(odd.foreign_keys[0].name, "fk_odd\"name_0");
    // The two column pairs are gathered into one key, and both lists keep the same order: pa
    // refers to a and pb to b.
    EXPECT_EQ(odd.foreign_keys[0].columns, (std::vector<std::string>{"pa", "pb"}));
    EXPECT_EQ(odd.foreign_keys[0].referenced_table, "parent");
    EXPECT_EQ(odd.foreign_keys[0].referenced_columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(schema.tables[2].indexes.empty());
    EXPECT_EQ(schema.tables[2].columns.size(), 1u);
    // The first 47 characters end inside the key that follows the driver, so this fixes the names
    // and order of the leading fields and leaves the rest of the JSON open.
    EXPECT_EQ(encode_database_schema(schema).substr(0, 47), R"({"profileName":"local","driver":"sqlite","table)");

    // A key whose parent columns are only implied has none to report.
    const auto implied = make_db(env.root() / "implied.db", "CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE c (p REFERENCES p);");
    // "REFERENCES p" without a column list makes SQLite report no parent column. The whole
    // inspection then fails; the key is neither skipped nor filled in with p's primary key.
    EXPECT_EQ(std::string(test::app_error_of([&] { sqlite_schema_inspect("x", implied); }).what()),
              "SQLite foreign key inspection" + kFailure);
    // Setting user_version makes the shell write a real database header, so the file is a valid
    // database that simply has no tables.
    EXPECT_TRUE(sqlite_schema_inspect("x", make_db(env.root() / "empty.db", "PRAGMA user_version = 1;")).tables.empty());
}

TEST(ServerCells, TextsThatAreNotOfTheirTypeFailTheRun) {
    struct Case {
        bool postgres;
        std::string type;
        std::string text;
    };
    // Each text is near to a valid one: a fraction for an integer, a plus sign, hex without its \x
    // mark, cut-off JSON, an offset other than UTC, an empty number, and a date joined by "T"
    // without seconds.
    for (const auto& c : {Case{true, "BOOL", "yes"}, Case{true, "INT4", "1.5"}, Case{true, "FLOAT8", "+1"},
                          Case{true, "BYTEA", "\\xZZ"}, Case{true, "BYTEA", "0102"}, Case{true, "JSONB", "{"},
                          Case{true, "TIMESTAMPTZ", "2024-01-31 08:05:09+02"}, Case{false, "INT", "x"},
                          Case{false, "DOUBLE", ""}, Case{false, "DATETIME", "2024-01-31T08:05"}}) {
        const auto render = [&] {
            return c.postgres ? render_postgres_cell(c.type, c.text) : render_mysql_cell(c.type, c.text);
        };
        // Both renderers fail with the same wording apart from the server's name. The offending
        // text does not appear in the message, so the type and text are added here for the reader
        // of a failed test.
        EXPECT_EQ(std::string(test::app_error_of([&] { render(); }).what()),
                  std::string(c.postgres ? "PostgreSQL" : "MySQL") + " value decoding" + kFailure)
            << c.type << " " << c.text;
    }
    // What each reads when it is right: a listed name with a further word takes the text path.
    EXPECT_EQ(render_postgres_cell("INT8", std::string("-9223372036854775808")), "-9223372036854775808");
    EXPECT_EQ(render_postgres_cell("TIMESTAMPTZ", std::string("infinity")), "infinity");
    // 1e-400 is smaller than a double can hold and would turn into 0 if it went through one.
    // Getting it back unchanged shows that NUMERIC stays text.
    EXPECT_EQ(render_postgres_cell("NUMERIC", std::string("1e-400")), "1e-400");
    EXPECT_EQ(render_mysql_cell("BIGINT UNSIGNED", std::string("18446744073709551615")), "18446744073709551615");
    // The value is above the largest signed 64-bit integer, 9223372036854775807, and plain BIGINT
    // still gives it back unchanged.
    EXPECT_EQ(render_mysql_cell("BIGINT", std::string("18446744073709551615")), "18446744073709551615");
    // A fraction made up of zeros is dropped together with its point.
    EXPECT_EQ(render_mysql_cell("TIMESTAMP", std::string("2024-01-31 08:05:09.000000")), "2024-01-31 08:05:09");
    // The length 2 is needed: built from the literal alone, the string would end at the leading
    // zero byte and be empty. The bytes 00 01 encode to "AAE=".
    EXPECT_EQ(render_mysql_cell("BINARY", std::string("\0\1", 2)), "base64:AAE=");
    EXPECT_EQ(render_mysql_cell("TEXT", std::nullopt), "NULL");
}

}  // namespace
}  // namespace qm::addons
