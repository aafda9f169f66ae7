// The rules under the refactors that the commands' tests reach only in part: a change set that
// fails halfway puts everything back, the import rewriter's reading of lines and literals, and
// the ordered text edits the move applies.
#include <gtest/gtest.h>

#include "features/ide/change_set.hpp"
#include "features/ide/refactor/move.hpp"
#include "core/error/app_error.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using ide::ImportRewriteEdit;

TEST(ChangeSet, AFailedStepPutsBackEverythingBeforeIt) {
    TempDir dir;
    const fs::path a = dir.path() / "a.ts", moved = dir.path() / "m.ts", b = dir.path() / "new/deep/b.ts";
    write_file(a, "old a\r\n");
    write_file(moved, "moved\n");
    fs::permissions(a, fs::perms(0754));
    ide::ChangeSet changes;
    changes.rewrite(a, "a.ts", "old a\r\n", "new a\r\n", false, 0754);
    changes.move(moved, "m.ts", dir.path() / "new/m.ts", "new/m.ts");
    changes.create(b, "new/deep/b.ts", "b");
    changes.create(dir.path() / "c.ts", "c.ts", "c");
    // c.ts appears after the plan: the last step fails and the three before it are undone.
    write_file(dir.path() / "c.ts", "someone else's");
    try {
        changes.apply();
        FAIL() << "the apply went through";
    } catch (const AppError& e) {
        EXPECT_EQ(e.payload(), "path 'c.ts' already exists");
    }
    EXPECT_EQ(read_file(a), "old a\r\n");
    EXPECT_EQ(mode_of(a, 0777), 0754u);
    EXPECT_EQ(read_file(moved), "moved\n");
    EXPECT_EQ(read_file(dir.path() / "c.ts"), "someone else's");
    EXPECT_FALSE(fs::exists(dir.path() / "new"));  // the folders made for it are gone too
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.ts", "c.ts", "m.ts"}));  // no temporary left
}

struct ImportCase {
    std::string name, file, text;
    std::vector<std::string> specifiers;  // the new specifiers, in order
};

TEST(ImportRewriter, ReadsImportShapesAndLiterals) {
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
        for (const ImportRewriteEdit& e : ide::rewrite_imports_for_move(c.file, c.text, "src/a/util.ts", "src/a/util", "src/b/util.ts"))
            got.push_back(e.new_specifier);
        EXPECT_EQ(got, c.specifiers) << c.name;
    }
}

TEST(ImportRewriter, OffsetsPointAtTheSpecifierOnEveryLineOfACrlfFile) {
    const std::string text = "// first\r\nimport a from './util';\r\n\r\nconst b = require(\"./util\");\r\n";
    auto edits = ide::rewrite_imports_for_move("src/a/x.ts", text, "src/a/util.ts", "src/a/util", "src/b/util.ts");
    ASSERT_EQ(edits.size(), 2u);
    for (const ImportRewriteEdit& e : edits) EXPECT_EQ(text.substr(e.start, e.end - e.start), "./util");
    EXPECT_EQ(edits[1].line, 4u);
    EXPECT_EQ(edits[1].new_line, "const b = require(\"../b/util\");");
    EXPECT_EQ(ide::apply_text_edits(text, edits),
              "// first\r\nimport a from '../b/util';\r\n\r\nconst b = require(\"../b/util\");\r\n");
}

TEST(TextEdits, OverlapsAndRangesPastTheEndAreRefused) {
    const std::string text(30, 'x');
    auto edit = [](std::size_t start, std::size_t end, std::string with) {
        ImportRewriteEdit e;
        e.start = start;
        e.end = end;
        e.new_specifier = std::move(with);
        return e;
    };
    EXPECT_EQ(ide::apply_text_edits(text, {edit(0, 5, "A"), edit(5, 9, "B")}), "AB" + std::string(21, 'x'));
    for (auto bad : std::vector<std::vector<ImportRewriteEdit>>{{edit(10, 20, "a"), edit(15, 25, "b")}, {edit(28, 31, "c")}}) {
        try {
            ide::apply_text_edits(text, bad);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.payload(), "refactor text edits overlap or exceed the file");
        }
    }
}

}  // namespace
}  // namespace qm::test
