// Which sources Node's syntax check reads and which files tasks come from.
#include <gtest/gtest.h>

#include "features/ide/file_predicates.hpp"

namespace qm::ide {
namespace {

// The last path component decides, after doubled and trailing slashes are passed over, so
// "./src//x.js/" counts as "x.js". Its extension is compared without regard to case ("Index.MJS"
// passes), but the language must match exactly ("JavaScript" fails). A name such as ".js" is all
// stem and has no extension.
TEST(NodeCheckableFile, OnlyJavaScriptExtensionsOfJavaScriptFiles) {
    struct Case {
        std::string path, language;
        bool yes;
    };
    const std::vector<Case> cases = {
        {"src/app.js", "javascript", true},     {"lib/Index.MJS", "javascript", true},
        {"a/b.cjs", "javascript", true},        {"src/a..js", "javascript", true},
        {"./src//x.js/", "javascript", true},   {"src/App.jsx", "javascript", false},
        {"src/app.js.map", "javascript", false}, {"src/.js", "javascript", false},
        {"src/app.js.", "javascript", false},   {"src/..", "javascript", false},
        {"", "javascript", false},              {"/", "javascript", false},
        {"src/app.js", "typescript", false},    {"src/app.js", "JavaScript", false},
        {"src/app.jś", "javascript", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_node_checkable_file(c.path, c.language), c.yes) << c.path << " " << c.language;
}

// Fixed names match in exact case, while solution and project files match by their ending, which
// is why a bare ".sln" is kept and "App.SLN" is not.
TEST(TaskProjectFile, KeepsProjectFilesAndGivesThePathBackUnchanged) {
    struct Case {
        std::string path;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"web/package.json", true},      {"tools/requirements-dev.txt", true},
        {"go.mod", true},                {"a/Cargo.toml", true},
        {"x/App.sln", true},             {".sln", true},
        {"svc/Api.csproj", true},        {"web/Package.json", false},
        {"requirements-test.txt", false}, {"package.json.bak", false},
        {"App.SLN", false},              {"App.fsproj", false},
        {"package.json/..", false},      {"", false},
        {"Makefile", true},              {"tools/makefile", true},
        {"GNUmakefile", true},           {"Makefile.am", false},
    };
    for (const auto& c : cases) {
        auto kept = keep_task_project_file(c.path);
        EXPECT_EQ(kept.has_value(), c.kept) << c.path;
        // The native bytes are compared, so a path that was normalised or re-encoded on the way
        // through would fail here.
        if (kept) EXPECT_EQ(kept->native(), c.path);
    }
    // A name that is not UTF-8 is judged on its lossy text; the bytes come back untouched.
    const std::string raw = "src/\xff\xfe-app.csproj";
    auto kept = keep_task_project_file(raw);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->native(), raw);
    // The bad byte becomes part of the name in the lossy text, so it no longer equals
    // "package.json"; the ".csproj" ending above survives the same treatment.
    EXPECT_FALSE(keep_task_project_file("src/package\xff.json"));
}

}  // namespace
}  // namespace qm::ide
