// The read-only SQL gate, one table per dialect: what passes (trimmed), and what is refused with
// which text, including what a server would still write from inside a query.
#include "features/addons/workbench/sql_gate.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "error_text.hpp"

namespace qm::addons {
namespace {

using D = DatabaseDriver;

// These texts are compared whole, prefix included, so a change of wording in the gate must be
// repeated here. kOk is the empty string that verdict returns when nothing was thrown.
const std::string kSize = "invalid argument: SQL must contain one bounded read-only statement.";
const std::string kRows = "invalid argument: Database row limits must be between 1 and 500.";
const std::string kParse = "invalid argument: The SQL statement could not be parsed safely.";
const std::string kKind = "invalid argument: Only one read-only SELECT or WITH query is allowed.";
const std::string kOk = "";

// Ten rows lie within the 1 to 500 range, so a case that leaves the default in place can be
// refused for its SQL alone.
DatabaseRunRequest run(std::string sql, std::uint64_t rows = 10) {
    return DatabaseRunRequest{"p", std::move(sql), DatabaseQueryMode::query, rows};
}
// Turns the gate's outcome into one comparable string. Exceptions other than AppError are not
// caught and fail the test by themselves.
std::string verdict(D driver, const std::string& sql, std::uint64_t rows = 10) {
    try {
        validate_read_only_sql(driver, run(sql, rows));
        return kOk;
    } catch (const AppError& e) {
        return e.text();
    }
}

// nested(2) gives "SELECT ((1))"; the depth counts the opening parentheses.
std::string nested(int depth) { return "SELECT " + std::string(depth, '(') + "1" + std::string(depth, ')'); }

struct Case {
    std::string sql;
    std::string want;
};

// The failure message carries the first 80 bytes of the SQL, which tells the rows of a table apart
// without printing a long statement.
void check(D driver, std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(verdict(driver, c.sql), c.want) << c.sql.substr(0, 80);
}

TEST(SqlGate, SizeAndRowLimitComeFirstForEveryDriver) {
    for (D d : {D::postgresql, D::mysql, D::sqlite}) {
        EXPECT_EQ(validate_read_only_sql(d, run("  \n SELECT 1 \t\n")).sql, "SELECT 1");
        EXPECT_EQ(verdict(d, " \n\r\n "), kSize);
        // Both the text and the row limit are wrong here. Getting kSize shows that the text is
        // checked before the rows.
        EXPECT_EQ(verdict(d, "", 0), kSize);
        // "SELECT 1 -- " is 12 bytes long, so the filler brings the statement to exactly
        // kSqlTextLimit.
        const std::string edge = "SELECT 1 -- " + std::string(kSqlTextLimit - 12, 'x');
        // The four outer spaces would push the text over the limit if it were measured before
        // trimming.
        EXPECT_EQ(verdict(d, "  " + edge + "  "), kOk);
        EXPECT_EQ(verdict(d, edge + "x"), kSize);
        // Bytes, not characters: 65,536 bytes of two-byte characters after the comment mark.
        EXPECT_EQ(verdict(d, "SELECT 1 -- " + std::string("é") + std::string(kSqlTextLimit - 12 - 1, 'x')), kSize);
        // Both ends of the range are tried from each side: 0 and 501 are refused, 1 and 500 pass.
        EXPECT_EQ(verdict(d, "SELECT 1", 0), kRows);
        EXPECT_EQ(verdict(d, "SELECT 1", 501), kRows);
        EXPECT_EQ(verdict(d, "SELECT 1", 1), kOk);
        EXPECT_EQ(verdict(d, "SELECT 1", 500), kOk);
        // The nesting bound is the same for the three dialects: 50 levels parse, and the 51st is
        // reported as a parse failure, not as a wrong kind of statement.
        EXPECT_EQ(verdict(d, nested(50)), kOk);
        EXPECT_EQ(verdict(d, nested(51)), kParse);
        // Two semicolons are not blank, so the size check lets them through; they hold no query,
        // which makes this a kKind refusal.
        EXPECT_EQ(verdict(d, ";;"), kKind);
    }
}

TEST(SqlGate, PostgreSql) {
    // Semicolons inside dollar quotes and in E'\' ; ', where the backslash escapes the middle
    // quote, do not split the statement. A writing CTE is refused at the top and inside a subquery
    // alike, although the outer statement is a SELECT.
    check(D::postgresql, {
        {"SELECT 1;", kOk},
        {"WITH t AS (SELECT 1 AS x) SELECT x FROM t", kOk},
        {"SELECT 1 UNION SELECT 2 ORDER BY 1 LIMIT 1", kOk},
        {"VALUES (1), (2)", kOk},
        {"(SELECT 1)", kOk},
        {"SELECT $$ ; DELETE FROM t; $$, 'it''s', E'\\' ; '", kOk},
        {"SELECT 1 /* a /* nested */ comment */", kOk},
        {"SELECT * FROM t FOR UPDATE", kOk},
        {"SELECT 1; SELECT 2", kKind},
        {"DELETE FROM t", kKind},
        {"EXPLAIN SELECT 1", kKind},
        {"SHOW search_path", kKind},
        {"CREATE TABLE t (x INT)", kKind},
        {"BEGIN", kKind},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", kKind},
        {"SELECT * FROM (WITH u AS (UPDATE t SET x = 1 RETURNING x) SELECT x FROM u) s", kKind},
        {"SELECT 1 INTO newtable", kKind},
        {"SELEC 1", kParse},
        {"SELECT 'unclosed", kParse},
        {"SELECT `x` FROM t", kParse},
        {"SELECT 1 /* unclosed", kParse},
    });
}

TEST(SqlGate, MySql) {
    check(D::mysql, {
        {"SELECT 1;", kOk},
        {"WITH t AS (SELECT 1 AS x) SELECT x FROM t", kOk},
        {"SELECT 1 UNION SELECT 2", kOk},
        {"VALUES (1)", kOk},
        {"SELECT `weird;name`, \"a;b\", 'c\\';d' FROM t # a comment; DELETE\n", kOk},
        {"SELECT REPLACE(name, 'a', 'b') FROM t", kOk},
        {"SELECT 1--1", kOk},
        {"SELECT 1; SELECT 2", kKind},
        {"DELETE FROM t", kKind},
        {"SHOW TABLES", kKind},
        {"EXPLAIN SELECT 1", kKind},
        {"SELECT * FROM t INTO OUTFILE '/tmp/x'", kKind},
        {"SELECT * FROM t INTO DUMPFILE '/tmp/x'", kKind},
        {"SELECT 1 INTO @v", kKind},
        {"SELECT 1 /*! ; DROP TABLE t */", kParse},
        {"SELECT 1 /*M!100000 , SLEEP(5) */", kParse},
        {"SELEC 1", kParse},
        {"SELECT 'unclosed", kParse},
    });
}

TEST(SqlGate, Sqlite) {
    // SQLite accepts three ways of quoting a name, and the semicolon within [a;b] belongs to the
    // name. The WITH ... INSERT row shows that the leading keyword does not decide: the main
    // statement after the CTE must read as well.
    check(D::sqlite, {
        {"SELECT 1;", kOk},
        {"WITH t AS (SELECT 1 AS x) SELECT x FROM t", kOk},
        {"SELECT 1 UNION SELECT 2", kOk},
        {"VALUES (1)", kOk},
        {"SELECT [a;b], `c`, \"d\" FROM t", kOk},
        {"SELECT 1; SELECT 2", kKind},
        {"PRAGMA table_info(t)", kKind},
        {"DELETE FROM t", kKind},
        {"EXPLAIN SELECT 1", kKind},
        {"ATTACH 'x.db' AS x", kKind},
        {"WITH t AS (SELECT 1) INSERT INTO x SELECT * FROM t", kKind},
        {"SELEC 1", kParse},
        {"SELECT [unclosed", kParse},
        {"SELECT (1", kParse},
        {"SELECT 1)", kParse},
    });
}

// The parser's library also exports a function of the C library (strnlen). Calls of that name
// elsewhere in the program, libgit2's among them, must reach the C library, not load the parser.
TEST(SqlGate, TheParserLibraryStandsInForNoCFunction) {
    using Strnlen = std::size_t (*)(const char*, std::size_t);
    // The address, not a call, is what matters: a call would show a length but not which library
    // computed it.
    const Strnlen called = &::strnlen;
    Dl_info where{};
    // dladdr returns 0 when no loaded object holds the address, and then the fields read below
    // would mean nothing.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(called), &where), 0);
    ASSERT_NE(where.dli_fname, nullptr);
    EXPECT_NE(std::string(where.dli_fname).find("libc.so"), std::string::npos) << where.dli_fname;
}

}  // namespace
}  // namespace qm::addons
