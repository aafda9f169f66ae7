// The rules under the refactors that the commands' tests reach only in part: a change set that
// fails halfway puts everything back, the import rewriter's reading of lines and literals, the
// ordered text edits the move applies, and the AI patch parser's refusals and exact hunks.
#include <gtest/gtest.h>

#include "features/ide/change_set.hpp"
#include "features/ide/patch/ai_patch.hpp"
#include "features/ide/refactor/move.hpp"
#include "core/error/app_error.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using ide::ImportRewriteEdit;

// Four steps are planned and the fourth is made to fail, so that a rewrite, a move and a create in
// new folders have each been done and must be undone.
TEST(ChangeSet, AFailedStepPutsBackEverythingBeforeIt) {
    TempDir dir;
    const fs::path a = dir.path() / "a.ts", moved = dir.path() / "m.ts", b = dir.path() / "new/deep/b.ts";
    // The CRLF ending would show a restore that puts back the text with its line ends changed.
    write_file(a, "old a\r\n");
    write_file(moved, "moved\n");
    // A mode that a newly created file would not get by default, so a restore that forgets the
    // mode is noticed.
    fs::permissions(a, fs::perms(0754));
    (void)b;
    // Resolves links in the temporary directory's own path, so the planned paths start from a root
    // without any.
    const fs::path root = fs::canonical(dir.path());
    ide::ChangeSet changes;
    changes.rewrite(ide::ide_path_kind(root, "a.ts"), "old a\r\n", "new a\r\n", false, 0754);
    // The move's target and the file created next share the folder `new`, which does not exist
    // yet. Undoing has to empty it of both before it can be removed.
    changes.move(ide::ide_path_kind(root, "m.ts"), ide::reject_symlink_path(root, "new/m.ts"));
    changes.create(ide::reject_symlink_path(root, "new/deep/b.ts"), "b");
    // The name is still free when this step is planned, so the clash can come up in apply() and
    // not here.
    changes.create(ide::reject_symlink_path(root, "c.ts"), "c");
    // c.ts appears after the plan: the last step fails and the three before it are undone.
    write_file(dir.path() / "c.ts", "someone else's");
    try {
        changes.apply();
        FAIL() << "the apply went through";
    } catch (const AppError& e) {
        // The message gives the path relative to the root, not the absolute one in the temporary
        // directory.
        EXPECT_EQ(e.payload(), "path 'c.ts' already exists");
    }
    EXPECT_EQ(read_file(a), "old a\r\n");
    EXPECT_EQ(mode_of(a, 0777), 0754u);
    EXPECT_EQ(read_file(moved), "moved\n");
    // The file in the way was not made by the change set, so undoing must leave it as it is.
    EXPECT_EQ(read_file(dir.path() / "c.ts"), "someone else's");
    EXPECT_FALSE(fs::exists(dir.path() / "new"));  // the folders made for it are gone too
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.ts", "c.ts", "m.ts"}));  // no temporary left
}

// The folder of `file`, the importing file, decides what a relative specifier points at and how
// the new one is spelled.
struct ImportCase {
    std::string name, file, text;
    std::vector<std::string> specifiers;  // the new specifiers, in order
};

TEST(ImportRewriter, ReadsImportShapesAndLiterals) {
    // Every case moves src/a/util.ts to src/b/util.ts. From src/a, './util' becomes '../b/util'
    // and stays without an extension, while './util.js' takes the extension of the moved file and
    // becomes '../b/util.ts'. In src/c, './util' means src/c/util, which did not move, so no edit
    // is made. In the escaped-quote case the first literal runs on past `\'`, and so the second
    // import is still found as one of its own.
    const std::vector<ImportCase> cases{
        {"import and export lines", "src/a/main.ts", "import x from './util';\nexport * from \"./util.js\";\n",
         {"../b/util", "../b/util.ts"}},
        {"require, dynamic import, include", "src/a/main.js",
         "const u = require('./util');\nawait import(`./util`);\ninclude './util.ts';\n", {"../b/util", "../b/util", "../b/util.ts"}},
        {"a plain string is no import", "src/a/main.ts", "const s = './util';\n", {}},
        {"an escaped quote does not end the literal", "src/a/main.ts", "import './u\\'til'; import './util';\n", {"../b/util"}},
        {"two on one line", "src/a/main.ts", "import a from './util'; import b from './util';\n", {"../b/util", "../b/util"}},
        {"from the destination's folder", "src/b/use.ts", "import { x } from '../a/util';\n", {"./util"}},
        {"another file of the same name", "src/c/main.ts", "import './util';\n", {}},
    };
    for (const ImportCase& c : cases) {
        std::vector<std::string> got;
        // The old path is passed with and without its extension, as imports may name the file
        // either way.
        for (const ImportRewriteEdit& e : ide::rewrite_imports_for_move(c.file, c.text, "src/a/util.ts", "src/a/util", "src/b/util.ts"))
            got.push_back(e.new_specifier);
        // Comparing the whole list also checks the number of edits and their order, so an extra
        // rewrite fails as a missing one does.
        EXPECT_EQ(got, c.specifiers) << c.name;
    }
}

TEST(ImportRewriter, OffsetsPointAtTheSpecifierOnEveryLineOfACrlfFile) {
    // Each line before a specifier adds a two-byte line end to its offset. Counting `\r\n` as one
    // byte would put the first edit two bytes too early and the second four.
    const std::string text = "// first\r\nimport a from './util';\r\n\r\nconst b = require(\"./util\");\r\n";
    auto edits = ide::rewrite_imports_for_move("src/a/x.ts", text, "src/a/util.ts", "src/a/util", "src/b/util.ts");
    ASSERT_EQ(edits.size(), 2u);
    // The range is half open and leaves the quotes out: six bytes for "./util", whatever quote
    // surrounds it.
    for (const ImportRewriteEdit& e : edits) EXPECT_EQ(text.substr(e.start, e.end - e.start), "./util");
    // Lines count from 1 and the empty third line counts too.
    EXPECT_EQ(edits[1].line, 4u);
    // The preview line comes without its `\r`, though the file keeps it, as the next check shows.
    EXPECT_EQ(edits[1].new_line, "const b = require(\"../b/util\");");
    // Both edits hold offsets into the original text. The new specifier is three bytes longer, so
    // the second replacement lands three bytes further on in the result; applying must allow for
    // that shift.
    EXPECT_EQ(ide::apply_text_edits(text, edits),
              "// first\r\nimport a from '../b/util';\r\n\r\nconst b = require(\"../b/util\");\r\n");
}

TEST(TextEdits, OverlapsAndRangesPastTheEndAreRefused) {
    const std::string text(30, 'x');
    // Sets the range and the replacement and leaves the other fields at their defaults.
    auto edit = [](std::size_t start, std::size_t end, std::string with) {
        ImportRewriteEdit e;
        e.start = start;
        e.end = end;
        e.new_specifier = std::move(with);
        return e;
    };
    // Ranges that touch are allowed: [0,5) and [5,9) share no byte. Nine of the thirty bytes are
    // replaced, which leaves 21.
    EXPECT_EQ(ide::apply_text_edits(text, {edit(0, 5, "A"), edit(5, 9, "B")}), "AB" + std::string(21, 'x'));
    // In the first pair, bytes 15 to 19 would be replaced twice; in the second, 31 is one past the
    // end of a 30-byte text. Both get the same message.
    for (auto bad : std::vector<std::vector<ImportRewriteEdit>>{{edit(10, 20, "a"), edit(15, 25, "b")}, {edit(28, 31, "c")}}) {
        try {
            ide::apply_text_edits(text, bad);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.payload(), "refactor text edits overlap or exceed the file");
        }
    }
}

// The parser is lenient around a diff and strict inside it; each refusal names what it found.
TEST(AiPatchParser, RefusalsNameTheLine) {
    // Each text is well formed up to the part it is refused for, so its message shows that the
    // parser got that far. In '-1,-2' the start is read and the count is what fails; in '-x' there
    // is no start to read.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"no hunk at all", "AI patch must contain a unified diff hunk"},
        {"--- a/x\n@@ -1 +1 @@\n", "AI patch file header is missing +++ path"},
        {"--- a/x\n+++ b/x\n@@ -1 +1\n", "invalid AI patch hunk header '@@ -1 +1'"},
        {"--- a/x\n+++ b/x\n@@ @@\n", "AI patch hunk is missing old range"},
        {"--- a/x\n+++ b/x\n@@ -1 @@\n", "AI patch hunk is missing new range"},
        {"--- a/x\n+++ b/x\n@@ 1 +1 @@\n", "AI patch hunk range '1' is invalid"},
        {"--- a/x\n+++ b/x\n@@ -x +1 @@\n", "AI patch range '-x' has no start"},
        {"--- a/x\n+++ b/x\n@@ -1,-2 +1 @@\n", "AI patch range '-1,-2' has bad count"},
        {"--- a/x\n+++ b/x\n@@ -1 +1 @@\n*bad\n", "AI patch hunk has invalid line '*bad'"},
    };
    for (const auto& [text, message] : cases) {
        try {
            // Extraction and parsing stand in one try, so a case passes whichever of the two
            // refuses the text.
            ide::parse_ai_patch(ide::extract_ai_patch_text(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.payload(), message) << text;
        }
    }
}

TEST(AiPatchParser, HunksApplyExactlyOrNotAtAll) {
    // A reply with prose around a fenced diff, git's own header lines and CRLF ends. The second
    // hunk's `-4` has no count and so means one line, `d`; `+4,2` covers `d` and the added `e`.
    const std::string patch = ide::extract_ai_patch_text(
        "Sure:\r\n```diff\r\ndiff --git a/x.ts b/x.ts\r\nindex 1..2\r\n--- a/x.ts\r\n+++ b/x.ts\r\n"
        "@@ -1,2 +1,2 @@\r\n a\r\n-b\r\n+B\r\n@@ -4 +4,2 @@ tail\r\n d\r\n+e\r\n```\r\nDone.");
    auto files = ide::parse_ai_patch(patch);
    ASSERT_EQ(files.size(), 1u);
    // The `a/` that git puts before the old path is taken off.
    EXPECT_EQ(files[0].old_path, "x.ts");
    // The header is kept whole, with the text after the second `@@`.
    EXPECT_EQ(files[0].hunks[1].header, "@@ -4 +4,2 @@ tail");
    // Counts -b, +B and +e; the context lines a and d are no edits.
    EXPECT_EQ(ide::count_patch_line_edits(files[0].hunks), 3u);
    // Line ends and the last newline of the file are kept.
    EXPECT_EQ(ide::apply_patch_hunks("a\r\nb\r\nc\r\nd\r\n", files[0].hunks), "a\r\nB\r\nc\r\nd\r\ne\r\n");
    const std::vector<std::pair<std::string, std::string>> refused{
        {"a\nb\nc\nX\n", "AI patch hunk context no longer matches at line 4"},
        {"a\nb\n", "AI patch hunk range starts outside the file at line 4"},
    };
    for (const auto& [text, message] : refused) {
        try {
            // The result is returned as a new string, so after a refusal the caller has no
            // half-patched text, even though the first hunk did fit.
            ide::apply_patch_hunks(text, files[0].hunks);
            ADD_FAILURE() << "applied to " << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.payload(), message);
        }
    }
}

}  // namespace
}  // namespace qm::test
