// SQLite workbench runs on real files made by the sqlite3 shell in a test repository: values by
// storage class, the row limit and the byte cap, explain, what SQLite itself refuses to run as a
// read-only query, and files the profile's path cannot reach.
#include "features/addons/workbench/sqlite_query.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "git_repo.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::addons {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for every test, so the databases and links one test makes
// are not seen by the next.
class SqliteQuery : public ::testing::Test {
protected:
    // Must stay declared before repo, whose initializer calls env.root(); members are initialized
    // in order of declaration.
    test::TempEnv env;
    fs::path repo = env.root() / "repo";

    // The sqlite3 shell creates a database file but no directories, so data/ has to exist before
    // make_db("data/app.db", ...).
    void SetUp() override { fs::create_directories(repo / "data"); }

    // The database `name` in the repository, made by the sqlite3 shell from the script.
    fs::path make_db(const std::string& name, const std::string& script) {
        const fs::path file = repo / name;
        // Needs sqlite3 on the PATH. The check below is an EXPECT because the ASSERT macros return
        // without a value, which a function returning a path cannot do.
        auto r = test::run_command({"sqlite3", file.string(), script});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return file;
    }
    // Hands the SQL straight to sqlite_read_only_query without calling validate_read_only_sql
    // first, so the statement arrives as the test wrote it.
    DatabaseQueryResult query(const fs::path& file, std::string sql, std::uint64_t rows = 500,
                              DatabaseQueryMode mode = DatabaseQueryMode::query) {
        return sqlite_read_only_query(file, DatabaseRunRequest{"p", std::move(sql), mode, rows});
    }
};

TEST_F(SqliteQuery, ValuesByStorageClassAndLimits) {
    // Column v has no declared type, so SQLite converts nothing and keeps each value's storage
    // class: 1.0 stays a float and 'text' a text. 9e999 is too large for a double and becomes
    // infinity. The CAST makes a text whose first byte, ff, is not valid UTF-8. WAL mode is
    // recorded in the file, so the query has to read such a database too.
    const auto file = make_db("data/app.db",
                              "PRAGMA journal_mode=WAL;"
                              "CREATE TABLE t(id INTEGER, v);"
                              "INSERT INTO t VALUES (1, NULL), (2, -5), (3, 1.5), (4, 1.0), (5, 'text'), (6, x'010203'),"
                              " (7, x''), (8, 0.1), (9, 1e300), (10, 9e999), (11, CAST(x'ff41' AS TEXT));");
    const auto r = query(file, "SELECT v FROM t ORDER BY id");
    EXPECT_EQ(r.columns, std::vector<std::string>{"v"});
    // With no declared type to report, the column is called "dynamic".
    EXPECT_EQ(r.column_types, std::vector<std::string>{"dynamic"});
    std::vector<std::string> cells;
    for (const auto& row : r.rows) cells.push_back(row.at(0));
    // 1e300 is expected written out in full, a 1 and 300 zeros, without an exponent.
    const std::string big = "1" + std::string(300, '0');
    // The empty blob keeps its bare prefix and so differs from an empty text. The invalid byte ff
    // turns into U+FFFD while the A after it survives. That last literal is in two pieces because
    // a hex escape would otherwise take in the A.
    EXPECT_EQ(cells, (std::vector<std::string>{"NULL", "-5", "1.5", "1", "text", "base64:AQID", "base64:", "0.1", big, "inf",
                                               "\xEF\xBF\xBD" "A"}));
    EXPECT_EQ(r.row_count, 11u);
    EXPECT_FALSE(r.truncated);
    // The count is over the rendered cells, not the stored values: the three-byte blob counts as
    // the 11 characters of base64:AQID.
    std::uint64_t bytes = 0;
    for (const auto& c : cells) bytes += c.size();
    EXPECT_EQ(r.bytes, bytes);  // NULL counts its four letters

    // The table has 11 rows. A limit of 2 cuts it short, while a limit of 11 below returns
    // everything and is not marked truncated: the flag means that more rows existed.
    const auto two = query(file, "SELECT id FROM t ORDER BY id", 2);
    EXPECT_EQ(two.row_count, 2u);
    EXPECT_TRUE(two.truncated);
    EXPECT_FALSE(query(file, "SELECT id FROM t", 11).truncated);

    // A column declared INTEGER that holds a text in one row shows that text.
    const auto mixed = make_db("mixed.db", "CREATE TABLE m(n INTEGER); INSERT INTO m VALUES (1), ('two');");
    EXPECT_EQ(query(mixed, "SELECT n FROM m").rows, (std::vector<std::vector<std::string>>{{"1"}, {"two"}}));

    // Explain gives the program's rows; a statement without rows still names its columns.
    EXPECT_GT(query(file, "SELECT * FROM t", 500, DatabaseQueryMode::explain).row_count, 0u);
    // No row is ever read here, so the column names must come from the prepared statement.
    const auto none = query(file, "SELECT id, v FROM t WHERE id > 100");
    EXPECT_EQ(none.columns, (std::vector<std::string>{"id", "v"}));
    EXPECT_EQ(none.row_count, 0u);
}

TEST_F(SqliteQuery, TheByteCapDropsThePartialRow) {
    // Rows of 300,000 bytes: three fit under 1 MiB, the fourth does not.
    const auto file = make_db("big.db", "CREATE TABLE b(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                                        "INSERT INTO b SELECT printf('%.*c', 300000, 'x') FROM n;");
    const auto r = query(file, "SELECT x FROM b");
    // The row limit of 500 is far off for five rows, so the byte cap must have ended the run: 3 x
    // 300,000 is 900,000, and a fourth row would make 1,200,000 against 1,048,576. The byte total
    // leaves out the dropped row.
    EXPECT_EQ(r.row_count, 3u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.bytes, 900000u);
}

TEST_F(SqliteQuery, SqliteItselfMustReadOneStatementThatDoesNotWrite) {
    const auto file = make_db("app.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    const std::string kind = "invalid argument: Only one read-only SELECT or WITH query is allowed.";
    EXPECT_EQ(test::error_of([&] { query(file, "DELETE FROM t"); }), kind);
    EXPECT_EQ(test::error_of([&] { query(file, "SELECT 1; DELETE FROM t"); }), kind);
    // ?1 is a parameter that the request has no value for. It gets the same general text as the
    // missing table below, so neither SQLite's own message nor the table name reaches the user.
    EXPECT_EQ(test::error_of([&] { query(file, "SELECT ?1"); }),
              "SQLite query failed. Check the profile, least-privilege account, TLS, and database availability.");
    EXPECT_EQ(test::error_of([&] { query(file, "SELECT * FROM missing"); }),
              "SQLite query failed. Check the profile, least-privilege account, TLS, and database availability.");
    // A trailing semicolon and comment are no second statement; the row is still there.
    EXPECT_EQ(query(file, "SELECT x FROM t; -- done").rows, (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(SqliteQuery, TheFileMustBeARegularFileInsideTheRepository) {
    make_db("data/app.db", "CREATE TABLE t(x);");
    // The expected path is made canonical as well, since the temporary directory may itself be
    // reached through a link.
    EXPECT_EQ(resolve_sqlite_database_path(repo, "data/app.db"), fs::canonical(repo / "data" / "app.db"));
    // The path written here is data\app.db: a backslash in a profile counts as a separator on this
    // platform too.
    EXPECT_EQ(resolve_sqlite_database_path(repo, "data\\app.db"), fs::canonical(repo / "data" / "app.db"));

    const fs::path outside = env.root() / "outside.db";
    ASSERT_EQ(test::run_command({"sqlite3", outside.string(), "CREATE TABLE t(x);"}).exit_code, 0);
    fs::create_symlink(outside, repo / "link.db");
    // up/outside.db has no .. in it and looks like a path within the repository. Only following
    // the link shows that it ends beside it.
    fs::create_directory_symlink(env.root(), repo / "up");
    const std::string inside = "invalid argument: The SQLite database must be a file inside the selected repository.";
    const std::string missing = "invalid argument: The SQLite database file does not exist in this repository.";
    // The first four paths exist, so their refusal is about where or what they are. "data" does
    // lie inside the repository but is a directory, and it gets the same text as the files
    // outside.
    const std::pair<const char*, std::string> cases[] = {
        {"link.db", inside}, {"up/outside.db", inside}, {"data", inside}, {"../outside.db", inside},
        {"none.db", missing},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(test::error_of([&] { resolve_sqlite_database_path(repo, path); }), text) << path;
    // A repository that is gone has its own message and is not reported as a missing database
    // file.
    EXPECT_EQ(test::error_of([&] { resolve_sqlite_database_path(env.root() / "gone", "app.db"); }),
              "invalid argument: The selected repository is unavailable.");
}

TEST(SqliteCells, FloatsAndBytes) {
    EXPECT_EQ(format_float_cell(1.5f), "1.5");
    EXPECT_EQ(format_float_cell(0.1f), "0.1");  // single precision's own shortest digits
    EXPECT_EQ(format_float_cell(-0.25), "-0.25");
    // Infinity is spelled in lower case and NaN in mixed case; both are part of the expected cell
    // text.
    EXPECT_EQ(format_float_cell(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(format_float_cell(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // Small values are written out without an exponent, as large ones are.
    EXPECT_EQ(format_float_cell(0.000125), "0.000125");
    EXPECT_EQ(format_float_cell(123456.0), "123456");
    // Negative zero compares equal to zero, so the sign is lost if zero is handled by a plain
    // comparison.
    EXPECT_EQ(format_float_cell(-0.0), "-0");
    // The largest float shows its eight shortest digits, 34028235, and then 31 zeros, not the
    // longer exact value it stands for.
    EXPECT_EQ(format_float_cell(3.4028235e38f), "340282350000000000000000000000000000000");
    // Four bytes are one more than a full group of three, so the last group is padded with two
    // equals signs.
    EXPECT_EQ(format_binary_cell_base64("\x01\x02\x03\x04"), "base64:AQIDBA==");
}

}  // namespace
}  // namespace qm::addons
