// The editor's result records as written: replace and rename previews nested whole inside their
// apply results, symbols and definitions in their fixed key orders, null where a diagnostic or a
// tool run lacks a value.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/ide/diagnostics_records.hpp"
#include "features/ide/rename_records.hpp"
#include "features/ide/replace_records.hpp"
#include "features/ide/symbol_records.hpp"

namespace qm::ide {
namespace {

// Checks the exact text of the replace records, so the order of the keys counts as well as their
// values. A renamed, moved or added member shows up here as a changed string.
TEST(ReplaceRecords, ApplyResultCarriesThePreview) {
    // The values are given by position, so the order of the members in the record matters. In "x
    // foo y" the match begins after two bytes, which gives line_byte_offset 2 and, counted from
    // one, column 3. An empty replacement leaves both spaces, hence "x  y".
    IdeReplacePreview preview{"/r", "foo", "", true,
                              {{"a.txt", {{"a.txt", 2, 3, 2, "x foo y", "x  y", false}}, 1}},
                              1, false, 4, 1};
    // 5000000000 is above 4294967295, the largest 32-bit value, so a byte count squeezed into 32
    // bits would come out wrong.
    IdeReplaceApplyResult applied{preview, {{"a.txt", 1, 5000000000ull}}, 1, 5000000000ull};
    const std::string preview_json =
        R"({"repo_path":"/r","query":"foo","replacement":"","case_sensitive":true,"files":[)"
        R"({"rel_path":"a.txt","matches":[{"rel_path":"a.txt","line_number":2,"column":3,)"
        R"("line_byte_offset":2,"line_text":"x foo y","replacement_line_text":"x  y",)"
        R"("line_text_truncated":false}],"match_count":1}],"total_matches":1,"truncated":false,)"
        R"("files_scanned":4,"files_skipped":1})";
    // The preview's text is put in whole, so the nested record must be written exactly as it is on
    // its own.
    const std::string applied_json =
        R"({"preview":)" + preview_json +
        R"(,"changed_files":[{"rel_path":"a.txt","replacements":1,"bytes_written":5000000000}],)"
        R"("total_replacements":1,"bytes_written":5000000000})";
    EXPECT_EQ(records::to_json(preview), preview_json);
    EXPECT_EQ(records::to_json(applied), applied_json);
    // Reading the text and writing it again must give the same text, which shows that no member is
    // lost on the way in.
    EXPECT_EQ(records::to_json(records::from_json<IdeReplaceApplyResult>(applied_json)), applied_json);
    // An empty record still writes all its keys, with empty strings, zeros, false and an empty
    // array, so a reader never has to deal with a missing key.
    EXPECT_EQ(records::to_json(IdeReplacePreview{}),
              R"({"repo_path":"","query":"","replacement":"","case_sensitive":false,"files":[],)"
              R"("total_matches":0,"truncated":false,"files_scanned":0,"files_skipped":0})");
}

TEST(EditorResultRecords, RenameApplyResultCarriesThePreview) {
    // The rename's matches have no replacement line, unlike those of a replace. "let foo" has the
    // symbol after four bytes: offset 4, column 5.
    IdeRenamePreview preview{"/r", "src/a.ts", "typescript", "foo", "bar",
                             {{"src/b.ts", {{"src/b.ts", 1, 5, 4, "let foo", false}}, 1}}, 1, true};
    const std::string preview_json =
        R"({"repo_path":"/r","rel_path":"src/a.ts","language":"typescript","symbol":"foo","new_name":"bar",)"
        R"("files":[{"rel_path":"src/b.ts","matches":[{"rel_path":"src/b.ts","line_number":1,"column":5,)"
        R"("line_byte_offset":4,"line_text":"let foo","line_text_truncated":false}],"match_count":1}],)"
        R"("total_matches":1,"truncated":true})";
    const std::string applied_json =
        R"({"preview":)" + preview_json +
        R"(,"changed_files":[{"rel_path":"src/b.ts","replacements":1,"bytes_written":10}],)"
        R"("total_replacements":1,"bytes_written":10})";
    EXPECT_EQ(records::to_json(IdeRenameApplyResult{preview, {{"src/b.ts", 1, 10}}, 1, 10}), applied_json);
    EXPECT_EQ(records::to_json(records::from_json<IdeRenameApplyResult>(applied_json)), applied_json);
}

TEST(EditorResultRecords, SymbolsDefinitionsAndHover) {
    // Column 21 fits the name in a line indented by four: 4 for the indent, 16 for "public
    // function ", and counting from one. The detail is the line without its indent.
    IdeSymbol method{"run", "method", "php", "src/A.php", 4, 21, 9, "public function run(): void", "A"};
    // A symbol outside any class has no container, which is written as null and not left out.
    IdeSymbol top{"$x", "variable", "php", "src/A.php", 1, 1, 1, "$x = 1", std::nullopt};
    IdeDefinition def{"src/A.php", 4, 21, "run", "method", "php", "public function run(): void"};
    // This text is used in both the lookup and the hover below, so a definition must look the same
    // in either.
    const std::string def_json =
        R"({"rel_path":"src/A.php","line":4,"column":21,"name":"run","kind":"method","language":"php",)"
        R"("detail":"public function run(): void"})";
    EXPECT_EQ(records::to_json(IdeDocumentSymbols{"/r", "src/A.php", "php", {method, top}, false}),
              R"({"repo_path":"/r","rel_path":"src/A.php","language":"php","symbols":[)"
              R"({"name":"run","kind":"method","language":"php","rel_path":"src/A.php","line":4,"column":21,)"
              R"("end_line":9,"detail":"public function run(): void","container_name":"A"},)"
              R"({"name":"$x","kind":"variable","language":"php","rel_path":"src/A.php","line":1,"column":1,)"
              R"("end_line":1,"detail":"$x = 1","container_name":null}],"truncated":false})");
    EXPECT_EQ(records::to_json(IdeDefinitionLookup{"/r", "src/B.php", "php", "run", {def}, true}),
              R"({"repo_path":"/r","rel_path":"src/B.php","language":"php","symbol":"run","definitions":[)" +
                  def_json + R"(],"truncated":true})");
    const std::string hover_json =
        R"({"repo_path":"/r","rel_path":"src/B.php","language":"php","symbol":"run","line":7,"column":3,)"
        R"("contents":["method run","public function run(): void"],"definitions":[)" + def_json + "]}";
    EXPECT_EQ(records::to_json(IdeHoverInfo{"/r", "src/B.php", "php", "run", 7, 3,
                                            {"method run", "public function run(): void"}, {def}}),
              hover_json);
    EXPECT_EQ(records::to_json(records::from_json<IdeHoverInfo>(hover_json)), hover_json);
}

// Between them the two diagnostics and the two tool runs cover each optional value both present
// and absent.
TEST(EditorResultRecords, ProjectDiagnosticsWriteNullForWhatIsUnknown) {
    // The first tool run timed out and so has no exit code; the second has -101, which needs a
    // signed type. The command keeps "a b.js" as a plain argument, while the display text puts
    // quotes around it because of the space.
    IdeProjectDiagnostics result{
        "/r",
        true,
        {{"a.js", "javascript", "error", "Unexpected token", 3u, 7u, std::nullopt, "node"},
         {std::nullopt, "rust", "error", "linking failed", std::nullopt, std::nullopt, "E0001", "cargo"}},
        {"python ast parse skipped: no python found"},
        {{"javascript", {"node", "--check", "a b.js"}, "node --check \"a b.js\"", true, std::nullopt, true, false,
          true, "node syntax check"},
         {"rust", {"cargo", "check"}, "cargo check", true, -101, false, false, false, "cargo check"}},
        false};
    const std::string json =
        R"({"repo_path":"/r","trusted":true,"diagnostics":[)"
        R"({"rel_path":"a.js","language":"javascript","severity":"error","message":"Unexpected token",)"
        R"("line":3,"column":7,"code":null,"source":"node"},)"
        R"({"rel_path":null,"language":"rust","severity":"error","message":"linking failed","line":null,)"
        R"("column":null,"code":"E0001","source":"cargo"}],)"
        R"("notes":["python ast parse skipped: no python found"],"tool_runs":[)"
        R"({"language":"javascript","command":["node","--check","a b.js"],)"
        R"("display_command":"node --check \"a b.js\"","executed":true,"exit_code":null,"timed_out":true,)"
        R"("stdout_truncated":false,"stderr_truncated":true,"note":"node syntax check"},)"
        R"({"language":"rust","command":["cargo","check"],"display_command":"cargo check","executed":true,)"
        R"("exit_code":-101,"timed_out":false,"stdout_truncated":false,"stderr_truncated":false,)"
        R"("note":"cargo check"}],"truncated":false})";
    EXPECT_EQ(records::to_json(result), json);
    // A null must be read back as an absent value, not as 0 or an empty string, or the second
    // writing would differ.
    EXPECT_EQ(records::to_json(records::from_json<IdeProjectDiagnostics>(json)), json);
}

}  // namespace
}  // namespace qm::ide
