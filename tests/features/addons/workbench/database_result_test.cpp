// A database result as the window gets it and as an export writes it: all eight keys in order,
// CSV fields quoted only where needed, and cells a spreadsheet would run as formulas made text.
#include "features/addons/workbench/database_result.hpp"

#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::addons {
namespace {

TEST(DatabaseResult, JsonHasEveryKeyInOrderAlsoWithoutRows) {
    EXPECT_EQ(records::to_json(DatabaseQueryResult{}),
              R"({"mode":"query","columns":[],"columnTypes":[],"rows":[],"rowCount":0,"truncated":false,"bytes":0,"elapsedMs":0})");
    DatabaseQueryResult r{DatabaseQueryMode::explain, {"a"}, {"INT4"}, {{"NULL"}, {""}}, 2, true, 4, 12};
    EXPECT_EQ(records::to_json(r),
              R"({"mode":"explain","columns":["a"],"columnTypes":["INT4"],"rows":[["NULL"],[""]],"rowCount":2,"truncated":true,"bytes":4,"elapsedMs":12})");
    EXPECT_EQ(records::to_json(DatabaseExportResult{3, 40}), R"({"rows":3,"bytes":40})");
}

TEST(DatabaseResult, CsvFields) {
    const std::pair<const char*, const char*> cases[] = {
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"   ", "   "},
        {"a;b\tc", "a;b\tc"},
        {"NULL", "NULL"},
        {"", ""},
        // What a spreadsheet would run is written as text.
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tindent", "'\tindent"},
        {"\rstart", "\"'\rstart\""},
        {"a=b", "a=b"},
    };
    for (const auto& [cell, field] : cases) EXPECT_EQ(escape_csv_field(cell), field) << cell;
}

TEST(DatabaseResult, ExportWritesTheWholeFileAndSaysWhyItCouldNot) {
    test::TempEnv env;
    const auto path = env.root() / "out.csv";
    test::write_file(path, "an older, longer export that must not survive\n\n\n");
    DatabaseQueryResult r;
    r.columns = {"id", "note"};
    r.rows = {{"1", "a,b"}, {"2", "NULL"}};
    EXPECT_EQ(write_database_csv(path, r), (DatabaseExportResult{2, 23}));
    EXPECT_EQ(test::read_file(path), "id,note\n1,\"a,b\"\n2,NULL\n");

    // No columns known and no rows: a single line feed.
    EXPECT_EQ(write_database_csv(path, DatabaseQueryResult{}), (DatabaseExportResult{0, 1}));
    EXPECT_EQ(test::read_file(path), "\n");

    EXPECT_EQ(test::error_of([&] { write_database_csv(env.root() / "missing" / "out.csv", r); }),
              "Database export failed: No such file or directory");
}

}  // namespace
}  // namespace qm::addons
