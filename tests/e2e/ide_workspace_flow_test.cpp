// The IDE tab of a repository: untrusted at first, a new file written and saved twice with both
// saves in its local history, found by the search and changed by a replace, staged (git's index
// names it), another file deleted into the quarantine folder, then trust switched on: the
// problems show the TypeScript compiler's TS2322 and the Go test task runs and passes.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class IdeWorkspaceFlow : public WindowTest {};

TEST_F(IdeWorkspaceFlow, FilesHistorySearchStagingTrustProblemsAndTasks) {
    const fs::path alpha = code_ / "alpha";
    // A TypeScript project with the locked compiler of the test tools, and a Go module.
    write_file(alpha / "tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true},"include":["src"]})");
    const fs::path tsc = source_dir() / "tests/support/npm/node_modules/.bin/tsc";
    ASSERT_TRUE(fs::exists(tsc)) << "run scripts/setup.sh";
    fs::create_directories(alpha / "node_modules/.bin");
    fs::create_symlink(tsc, alpha / "node_modules/.bin/tsc");
    write_file(alpha / "go.mod", "module example.com/alpha\n\ngo 1.19\n");
    write_file(alpha / "alpha_test.go", "package alpha\n\nimport \"testing\"\n\nfunc TestAlpha(t *testing.T) {}\n");

    // On a small laptop screen.
    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }))
        << wd_->execute("return [window.innerWidth, window.innerHeight];").dump();
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    EXPECT_TRUE(shows(".ide-trust", [](const std::string& t) { return has(t, "This repository is not trusted"); }));

    // A new file, written twice from the editor: each save is kept in the local history.
    ASSERT_TRUE(click_text(".ide-tree .ide-toolbar button", "New file"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"New file: path in the repository\"]", "src/a.ts"));
    ASSERT_TRUE(click_text("form[aria-label=\"New file\"] button", "Create"));
    ASSERT_TRUE(wait_for([&] { return fs::exists(alpha / "src/a.ts"); }));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", "let v: string = 1;"));
    ASSERT_TRUE(click_text(".ide-editor .ide-toolbar button", "Save"));
    EXPECT_TRUE(wait_for([&] { return read_file(alpha / "src/a.ts") == "let v: string = 1;"; })) << read_file(alpha / "src/a.ts");
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", " let w = 2;"));
    ASSERT_TRUE(click_text(".ide-editor .ide-toolbar button", "Save"));
    EXPECT_TRUE(wait_for([&] { return has(read_file(alpha / "src/a.ts"), "let w = 2;"); })) << read_file(alpha / "src/a.ts");
    ASSERT_TRUE(click_text(".ide-editor .ide-toolbar button", "History"));
    EXPECT_TRUE(wait_for([&] { return texts("ol[aria-label=\"Snapshots, newest first\"] > li").size() == 2; }))
        << texts("ol[aria-label=\"Snapshots, newest first\"] > li").dump();
    screenshot("ide-editor-history-dark.png");
    json history = invoke_ok("ide_local_history_list", {{"repoPath", alpha.string()}, {"relPath", "src/a.ts"}});
    ASSERT_EQ(history.size(), 2u) << history.dump();

    // The search finds it; the replace changes it on disk.
    ASSERT_TRUE(wd_->type("input[aria-label=\"Search text\"]", "let w"));
    ASSERT_TRUE(click_text("form[aria-label=\"Search\"] button", "Search"));
    EXPECT_TRUE(shows("[aria-label=\"Search results\"]", [](const std::string& t) { return has(t, "src/a.ts:1"); }));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Replacement text\"]", "let x"));
    ASSERT_TRUE(click_text("[aria-label=\"Replace\"] button", "Preview replace"));
    EXPECT_TRUE(shows("[aria-label=\"Replace preview\"]", [](const std::string& t) { return has(t, "+ let v: string = 1; let x = 2;"); }));
    screenshot("ide-replace-dark.png");
    ASSERT_TRUE(click_text("[aria-label=\"Replace\"] button", "Apply"));
    EXPECT_TRUE(wait_for([&] { return read_file(alpha / "src/a.ts") == "let v: string = 1; let x = 2;"; }))
        << read_file(alpha / "src/a.ts");

    // Staged from its tab: git's index names it.
    ASSERT_TRUE(click_text(".ide-editor .ide-toolbar button", "Stage"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"diff", "--cached", "--name-only"}) == "src/a.ts\n"; }))
        << alpha_->git({"diff", "--cached", "--name-only"});
    EXPECT_TRUE(shows("[aria-label=\"Git status\"]", [](const std::string& t) { return has(t, "staged"); }));

    // Another file deleted: it moves into the quarantine folder, which git does not see.
    ASSERT_TRUE(click_text(".ide-tree-entry", "notes.txt"));
    ASSERT_TRUE(click_text(".ide-tree .ide-toolbar button", "Delete"));
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Delete"));
    EXPECT_TRUE(wait_for([&] { return !fs::exists(alpha / "notes.txt"); }));
    bool quarantined = false;
    for (const auto& e : fs::recursive_directory_iterator(alpha / ".qvx-trash"))
        quarantined = quarantined || e.path().filename() == "notes.txt";
    EXPECT_TRUE(quarantined);
    EXPECT_EQ(alpha_->git({"status", "--porcelain", "--", ".qvx-trash"}), "");
    // The file left open stays open.
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/a.ts"; }));

    // Trusted: the project's checks and tasks run.
    ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Trust this repository\"]"));
    EXPECT_TRUE(shows(".ide-trust", [](const std::string& t) { return has(t, "You trust this repository"); }));
    EXPECT_EQ(invoke_ok("ide_project_trust_status", {{"repoPath", alpha.string()}})["trusted"], true);

    ASSERT_TRUE(wd_->click("#qm-ide-tab-problems"));
    ASSERT_TRUE(click_text("section[aria-label=\"Problems\"] button", "Check the project"));
    EXPECT_TRUE(shows("ul[aria-label=\"Problems\"]", [](const std::string& t) { return has(t, "TS2322") && has(t, "src/a.ts:1:5"); }));
    screenshot("ide-problems-dark.png");

    ASSERT_TRUE(wd_->click("#qm-ide-tab-tasks"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Run go test\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Task output\"]", [](const std::string& t) { return has(t, "exit code 0"); }));
    screenshots_in_both_themes("ide-tasks");
}

}  // namespace
}  // namespace qm::test
