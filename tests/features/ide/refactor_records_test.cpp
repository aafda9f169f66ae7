// A refactor preview as the apply command reads it back from the front end, and as the preview
// commands write it: every key, in order, null for what is absent.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/ide/refactor_records.hpp"
#include "read_failure.hpp"

namespace qm::ide {
namespace {

using test::json_read_failure;

// The seven keys here are the ones the reader is given in each successful object read below; the
// other twelve of the nineteen may be left out and then read as absent. Dropping one of the seven
// turns this text into a "missing field" failure like those in ReadingFailures.
constexpr const char* kMinimal =
    R"({"repo_path":"/r","kind":"safe_delete","files":[],"references":[],"blockers":[],"warnings":[],"truncated":false})";

TEST(RefactorRecords, MinimalPreviewReadsAndIsWrittenWithEveryKey) {
    auto preview = records::from_json<IdeRefactorPreview>(kMinimal);
    EXPECT_EQ(preview.repo_path, "/r");
    // Absent optionals are false in a condition, so one expectation covers three of them; a
    // failure does not say which one was set.
    EXPECT_FALSE(preview.id || preview.total_edits || preview.workspace_edit);
    // The comparison is with the whole text, so it fixes the order of the keys and the lack of
    // spaces as well as the nulls.
    EXPECT_EQ(records::to_json(preview),
              R"({"id":null,"apply_token":null,"repo_path":"/r","kind":"safe_delete","title":null,"summary":null,)"
              R"("rel_path":null,"target_rel_path":null,"symbol":null,"new_name":null,"files":[],"references":[],)"
              R"("total_files":null,"total_edits":null,"total_references":null,"blockers":[],"warnings":[],)"
              R"("truncated":false,"workspace_edit":null})");
}

// The input must already be in the written form, with every key present, in order and without
// spaces, because the output is compared with it byte for byte. A new field in the record
// therefore has to be added to this text too.
TEST(RefactorRecords, FullPreviewRoundTripsWithItsWorkspaceEdit) {
    const std::string full =
        R"({"id":"ai-patch-1","apply_token":"ab","repo_path":"/r","kind":"move_file","title":"Move a to b",)"
        R"("summary":"s","rel_path":"a.ts","target_rel_path":"b.ts","symbol":null,"new_name":null,)"
        R"("files":[{"rel_path":"c.ts","old_rel_path":null,"new_rel_path":null,"kind":"edit","edit_count":1,)"
        R"("reference_count":null,"imports_updated":true,"diff":null,"hunks":[{"header":"c.ts:1:8",)"
        R"("diff":"-import a\n+import b","old_start_line":1,"new_start_line":1,"additions":1,"deletions":1}],)"
        R"("blockers":[],"warnings":["w"]}],"references":[{"rel_path":"c.ts","line":1,"column":8,"end_line":1,)"
        R"("end_column":13,"symbol":"./a","kind":"import","preview":"import a","line_text":"import a",)"
        R"("source":"QVX import rewriter"}],"total_files":2,"total_edits":1,"total_references":1,)"
        R"("blockers":[],"warnings":[],"truncated":false,)"
        R"("workspace_edit":{"source":"qvx-import-rewriter","update_imports":true}})";
    // Reading and writing are tested together: a key lost on either side makes the texts differ.
    // The object under workspace_edit has to come back with its own keys and their order
    // unchanged.
    EXPECT_EQ(records::to_json(records::from_json<IdeRefactorPreview>(full)), full);
    // Unknown keys are skipped at every level; an empty hunk has every field absent.
    auto noted = records::from_json<IdeRefactorPreview>(
        R"({"note":1,"repo_path":"/r","kind":"k","files":[{"note":[],"rel_path":"f","hunks":[{},{"note":2}],)"
        R"("blockers":[],"warnings":[]}],"references":[{"rel_path":"f","line":1,"column":2,"note":null}],)"
        R"("blockers":[],"warnings":[],"truncated":true,"workspace_edit":null})");
    // Both `{}` and `{"note":2}` must equal a default hunk, so an unknown key leaves no trace in
    // the record.
    EXPECT_EQ(noted.files.at(0).hunks, (std::vector<IdeRefactorPreviewHunk>{{}, {}}));
    // An explicit null reads the same as a key that was left out, as in kMinimal.
    EXPECT_FALSE(noted.workspace_edit);
}

TEST(RefactorRecords, ReadingFailures) {
    // The message is the start of the expected failure, not all of it; the loop compares just that
    // many characters.
    struct Case {
        std::string text;
        std::string message;
    };
    // The four required lists without `truncated`, so that the first case can leave that key out
    // and later ones can append it after a comma.
    const std::string files_ok = R"("files":[],"references":[],"blockers":[],"warnings":[])";
    // The two bad totals lie on either side of the u32 range: -1 is below it, and 4294967296 is
    // one more than the largest value, 4294967295. The array cases give the wrong number of values
    // for a record read by position.
    const Case cases[] = {
        {R"({"repo_path":"/r","kind":"k",)" + files_ok + "}", "missing field `truncated`"},
        {R"({"repo_path":"/r","kind":"k","files":[],"references":[],"warnings":[],"truncated":false})",
         "missing field `blockers`"},
        {R"({"repo_path":"/r","repo_path":"/s","kind":"k",)" + files_ok + R"(,"truncated":false})",
         "duplicate field `repo_path`"},
        {R"({"repo_path":"/r","kind":"k",)" + files_ok + R"(,"truncated":false,"total_edits":-1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"repo_path":"/r","kind":"k",)" + files_ok + R"(,"truncated":false,"total_edits":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"repo_path":"/r","kind":"k","files":[{"rel_path":"f","blockers":[],"warnings":[]}],)"
         R"("references":[],"blockers":[],"warnings":[],"truncated":false})",
         "missing field `hunks`"},
        {R"({"repo_path":"/r","kind":"k","files":[],"references":[{"rel_path":"f","line":1}],)"
         R"("blockers":[],"warnings":[],"truncated":false})",
         "missing field `column`"},
        {R"("preview")", "invalid type: string \"preview\", expected struct IdeRefactorPreview"},
        {R"(["/r"])", "invalid length 1, expected struct IdeRefactorPreview with 19 elements"},
        {R"([null,null,null,null,null])", "invalid length 5, expected struct IdeRefactorPreviewHunk with 6 elements"},
    };
    for (const auto& c : cases) {
        // Chooses the record to read from the text itself: an array without "/r" is read as a
        // hunk, anything else as a preview. So `["/r"]` goes to the preview and the five nulls to
        // the hunk. A new array case meant for the preview has to contain "/r".
        std::string got = c.text.front() == '[' && c.text.find("\"/r\"") == std::string::npos
                              ? json_read_failure<IdeRefactorPreviewHunk>(c.text)
                              : json_read_failure<IdeRefactorPreview>(c.text);
        // If the failure is shorter than the message, substr returns what there is and the
        // comparison still fails.
        EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.text << "\n" << got;
    }
}

TEST(RefactorRecords, ArrayFormNeedsEveryFieldAndNoMore) {
    // In array form the place decides the field: path, line and column first, and "reference" in
    // seventh place as the kind. Each absent field still needs its null to keep the later ones in
    // place.
    EXPECT_EQ(records::from_json<IdeRefactorUsage>(R"(["a.ts",3,4,null,null,null,"reference",null,null,null])"),
              (IdeRefactorUsage{"a.ts", 3, 4, {}, {}, {}, "reference", {}, {}, {}}));
    EXPECT_EQ(json_read_failure<IdeRefactorUsage>(R"(["a.ts",3,4])").substr(0, 69),
              "invalid length 3, expected struct IdeRefactorUsage with 10 elements");
    // Six nulls are the right length for a hunk, one for each field, where the five in
    // ReadingFailures were refused.
    EXPECT_EQ(records::from_json<IdeRefactorPreviewHunk>("[null,null,null,null,null,null]"), IdeRefactorPreviewHunk{});
    // Eleven values for ten fields. The test asks just that the result is not "read", and leaves
    // the wording of the refusal open.
    EXPECT_NE(json_read_failure<IdeRefactorUsage>(R"(["a.ts",3,4,null,null,null,null,null,null,null,null])"), "read");
}

TEST(RefactorRecords, AppliedFileWritesNullForWhatDoesNotApply) {
    // The record is filled by position, so the order of its fields matters here. The missing byte
    // count keeps its key and is written as null, while a false flag is written as false.
    EXPECT_EQ(records::to_json(IdeRefactorAppliedFile{"b.ts", "a.ts", "b.ts", 1, std::nullopt, false}),
              R"({"rel_path":"b.ts","old_rel_path":"a.ts","new_rel_path":"b.ts","edits":1,"bytes_written":null,)"
              R"("imports_updated":false})");
}

}  // namespace
}  // namespace qm::ide
