// Two CSV texts aligned row by row: parsing (quotes, line ends, blank lines, separators) and the
// alignment's order and counts.
#include "features/insights/workbench/csv_diff.hpp"

#include <gtest/gtest.h>

namespace qm::insights::workbench {
namespace {

using Rows = std::vector<CsvRow>;

// Checks the CSV comparison from text to counts. parse_csv_rows is tested first, with
// csv_separator, which reduces the separator option to one character. csv_diff is then checked
// through a compact string of its rows, so order and pairing show at a glance, and last with input
// longer than its row limit.
TEST(CsvRows, QuotesLineEndsAndSeparatorsAreReadAsWritten) {
    // Blank lines at the start are skipped, later ones become a row with one empty cell, also
    // after a final newline. Lines are split before quotes are read, so a quoted newline still
    // ends the row. A quote inside a cell opens quoting too: a"b,c"d is the single cell ab,cd.
    struct Case {
        const char* text;
        const char* sep;
        Rows rows;
    } cases[] = {
        {"", ",", {}},
        {"\n\na,b\n", ",", {{"a", "b"}, {""}}},
        {"a\n\nb", ",", {{"a"}, {""}, {"b"}}},
        {"a,b\r\r\nc\rd", ",", {{"a", "b"}, {"c\rd"}}},
        {"\"a\"\"b\",\"x,y\",", ",", {{"a\"b", "x,y", ""}}},
        {"a\"b,c\"d", ",", {{"ab,cd"}}},
        {"\"open\nnext\"", ",", {{"open"}, {"next"}}},
        {"a;b,c", ";", {{"a", "b,c"}}},
        {"x→y→z", "→", {{"x", "y", "z"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_csv_rows(c.text, c.sep), c.rows) << c.text;
    EXPECT_EQ(csv_separator(std::nullopt), ",");
    EXPECT_EQ(csv_separator(std::string()), ",");
    EXPECT_EQ(csv_separator(std::string(";|")), ";");
    // The first character is taken whole, though the arrow is three bytes in UTF-8.
    EXPECT_EQ(csv_separator(std::string("→x")), "→");
}

// Writes a row as the first letter of its kind, then its left and right index, with "-" for a side
// that has none: "r1-" is row 1 of the left text, removed.
std::string shape(const CsvDiffResult& r) {
    std::string s;
    for (const CsvRowDiff& row : r.rows) {
        s += row.kind[0];
        s += row.left_index ? std::to_string(*row.left_index) : "-";
        s += row.right_index ? std::to_string(*row.right_index) : "-";
        s += ' ';
    }
    return s;
}

TEST(CsvDiff, RowsAreAlignedByTheirLongestCommonRun) {
    // Indexes count data rows from 0, without the header. Additions come before removals at the
    // same place. Swapped rows keep one match: for P,Q against Q,P that is P, giving "a-0 s01
    // r1-".
    struct Case {
        const char* a;
        const char* b;
        bool header;
        const char* shape;
    } cases[] = {
        {"1\n2\n3", "1\n2\n3", false, "s00 s11 s22 "},
        {"x,y\n1,2", "x,y\n1,3", true, "a-0 r0- "},
        {"P\nQ", "Q\nP", false, "a-0 s01 r1- "},
        {"a\nb\nc", "a\nc", false, "s00 r1- s21 "},
        {"a\n", "a\n", false, "s00 s11 "},
        {"a", "a\n", false, "s00 a-1 "},
        {"", "h\n1\n2", true, "a-0 a-1 "},
        {"h\n1", "", true, "r0- "},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(csv_diff(c.a, c.b, ",", c.header)), c.shape) << c.a << " | " << c.b;

    CsvDiffResult r = csv_diff("x,y\n1,2", "x,y\n1,3", ",", true);
    EXPECT_EQ(r.headers_a, (CsvRow{"x", "y"}));
    EXPECT_EQ(r.headers_b, (CsvRow{"x", "y"}));
    EXPECT_EQ(r.rows[0].cells_b, (CsvRow{"1", "3"}));
    EXPECT_TRUE(r.rows[0].cells_a.empty());
    // An added row marks all its cells as changed, even the "1" that the removed row also has.
    EXPECT_EQ(r.rows[0].cell_changes, (std::vector<bool>{true, true}));
    EXPECT_EQ(r.rows[1].cells_a, (CsvRow{"1", "2"}));
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(r.removed, 1u);
    // A row with one differing cell counts as one added and one removed, not as modified.
    EXPECT_EQ(r.modified, 0u);
    EXPECT_EQ(r.unchanged, 0u);
    EXPECT_EQ(csv_diff("a,b", "a,b", ",", false).rows[0].cell_changes, (std::vector<bool>{false, false}));
    EXPECT_TRUE(csv_diff("", "a", ",", true).headers_a.empty());
}

TEST(CsvDiff, OnlyTheFirst2000DataRowsOfEachSideTakePart) {
    std::string a = "head\n", b = "head\n";
    for (int i = 0; i < 2500; ++i) {
        a += std::to_string(i) + "\n";
        b += std::to_string(i) + (i == 1999 ? "x" : "") + "\n";
    }
    CsvDiffResult r = csv_diff(a, b, ",", true);
    // Rows 0 to 1998 match and row 1999 differs, giving 1999 + 1 + 1 = 2001. The equal rows from
    // 2000 on are not counted, and the header does not use up a place in the limit.
    EXPECT_EQ(r.rows.size(), 2001u);
    EXPECT_EQ(r.unchanged, 1999u);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(r.removed, 1u);
}

}  // namespace
}  // namespace qm::insights::workbench
