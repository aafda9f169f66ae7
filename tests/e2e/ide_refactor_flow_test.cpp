// Project-wide edits in the IDE tab on a small laptop screen. F2 on loadUser previews 3 matches
// in 2 files and Apply leaves nothing for `git grep -w loadUser`; src/a/util.ts moves to src/b/
// from the file tree with "Update imports", its importer's line rewritten; a safe delete of the
// imported file shows its blocker and no Apply; a pasted AI patch applies and leaves the file as
// `git apply` leaves it in a clone.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kF2 = "\uE032", kF12 = "\uE03C";

class IdeRefactorFlow : public WindowTest {
protected:
    bool set_value(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    // The Refactor panel's last part in view, for the screenshots.
    void show_panel() {
        wd_->execute("const s = document.querySelector('section[aria-label=\"Refactor\"]'); s && s.lastElementChild.scrollIntoView({ block: 'end' });");
    }
    bool click_entry(const std::string& rel) { return wd_->click(".ide-tree-entry[title=\"" + rel + "\"]"); }
    // Puts the cursor in the editor's word `word` on the line that starts with `line_start`.
    bool click_word(const std::string& line_start, const std::string& word) {
        const std::string mark = R"JS(
            document.querySelectorAll('[data-e2e-word]').forEach((e) => e.removeAttribute('data-e2e-word'));
            for (const line of document.querySelectorAll('.ide-code .view-line')) {
              if (!line.textContent.replace(/\u00a0/g, ' ').startsWith(arguments[0])) continue;
              for (const span of line.querySelectorAll('span span')) {
                if (span.textContent.replace(/\u00a0/g, ' ').trim() === arguments[1]) { span.setAttribute('data-e2e-word', '1'); return true; }
              }
            }
            return false;)JS";
        return wait_for([&] { return wd_->execute(mark, json::array({line_start, word})) == true; }) &&
               wd_->click("[data-e2e-word]");
    }
};

TEST_F(IdeRefactorFlow, RenameMoveSafeDeleteAndAnAiPatch) {
    const fs::path alpha = code_ / "alpha";
    write_file(alpha / "src/api.ts", "export function loadUser(id: number) {\n  return id;\n}\n");
    write_file(alpha / "src/view.ts", "import { loadUser } from './api';\nconsole.log(loadUser(1));\n");
    write_file(alpha / "src/a/util.ts", "export const pad = 2;\n");
    write_file(alpha / "src/a/main.ts", "import { pad } from './util';\nconsole.log(pad);\n");
    write_file(alpha / "src/b/index.ts", "export {};\n");
    write_file(alpha / "README.md", "# Alpha\n\nOld words.\n");
    alpha_->git({"add", "-A"});
    alpha_->git({"commit", "-q", "-m", "sources"});
    // The AI's patch is git's own diff of an edit made and put back.
    write_file(alpha / "README.md", "# Alpha\n\nNew words.\n");
    const std::string patch = alpha_->git({"diff"});
    alpha_->git({"checkout", "-q", "--", "README.md"});
    invoke_ok("ide_set_read_write_trust", {{"repoPath", alpha.string()}, {"trusted", true}});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));

    // F2 on loadUser: the rename preview, then Apply.
    ASSERT_TRUE(click_entry("src"));
    ASSERT_TRUE(click_entry("src/api.ts"));
    ASSERT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/api.ts"; }));
    ASSERT_TRUE(click_word("export function", "loadUser"));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kF2));
    ASSERT_TRUE(shows("form[aria-label=\"Rename\"]", [](const std::string& t) { return has(t, "loadUser at src/api.ts:1:"); }));
    ASSERT_TRUE(set_value("input[aria-label=\"New name\"]", "fetchUser"));
    ASSERT_TRUE(click_text("form[aria-label=\"Rename\"] button", "Preview"));
    EXPECT_TRUE(shows("[aria-label=\"Rename preview\"]", [](const std::string& t) {
        return has(t, "loadUser → fetchUser: 3 matches in 2 files");
    }));
    show_panel();
    screenshot("ide-refactor-rename-dark.png");
    ASSERT_TRUE(click_text("form[aria-label=\"Rename\"] button", "Apply"));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor\"] [role=\"status\"]", [](const std::string& t) {
        return has(t, "Renamed loadUser to fetchUser: 3 matches in 2 files.");
    }));
    EXPECT_EQ(alpha_->git_result({"grep", "-w", "loadUser"}).out, "");
    EXPECT_EQ(read_file(alpha / "src/view.ts"), "import { fetchUser } from './api';\nconsole.log(fetchUser(1));\n");

    // Move src/a/util.ts to src/b/ from the file tree, its imports updated.
    ASSERT_TRUE(click_entry("src/a"));
    ASSERT_TRUE(click_entry("src/a/util.ts"));
    ASSERT_TRUE(click_text(".ide-tree .ide-toolbar button", "Refactor"));
    ASSERT_TRUE(set_value("input[aria-label=\"Destination path\"]", "src/b/util.ts"));
    EXPECT_EQ(wd_->execute("return document.querySelector('form[aria-label=\"Move\"] input[type=checkbox]').checked;"), true);
    ASSERT_TRUE(click_text("form[aria-label=\"Move\"] button", "Preview"));
    EXPECT_TRUE(shows("[aria-label=\"Refactor preview\"]", [](const std::string& t) {
        return has(t, "+import { pad } from '../b/util';") && has(t, "rename src/a/util.ts -> src/b/util.ts");
    }));
    show_panel();
    screenshot("ide-refactor-move-dark.png");
    ASSERT_TRUE(click_text("[aria-label=\"Refactor preview\"] button", "Apply"));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor\"] [role=\"status\"]", [](const std::string& t) {
        return has(t, "Moved src/a/util.ts to src/b/util.ts and updated 1 import");
    }));
    EXPECT_TRUE(fs::exists(alpha / "src/b/util.ts"));
    EXPECT_EQ(read_file(alpha / "src/a/main.ts"), "import { pad } from '../b/util';\nconsole.log(pad);\n");

    // A safe delete of the file main.ts imports: the blocker, and no Apply.
    ASSERT_TRUE(click_entry("src/b"));
    ASSERT_TRUE(click_entry("src/b/util.ts"));
    ASSERT_TRUE(click_text(".ide-tree .ide-toolbar button", "Refactor"));
    ASSERT_TRUE(click_text("[aria-label=\"Refactor kind\"] button", "Safe delete"));
    ASSERT_TRUE(click_text("[aria-label=\"Safe delete\"] button", "Preview"));
    EXPECT_TRUE(shows("[aria-label=\"Refactor preview\"] [aria-label=\"Blockers\"]",
                      [](const std::string& t) { return has(t, "references found"); }));
    EXPECT_EQ(texts("[aria-label=\"Refactor preview\"] button").dump().find("Apply"), std::string::npos);
    show_panel();
    screenshot("ide-refactor-safe-delete-dark.png");
    EXPECT_TRUE(fs::exists(alpha / "src/b/util.ts"));

    // A pasted AI answer holding the patch.
    ASSERT_TRUE(click_text("[aria-label=\"Refactor kind\"] button", "AI patch"));
    ASSERT_TRUE(set_value("textarea[aria-label=\"Patch text\"]", "Here is the fix:\n\n```diff\n" + patch + "```\n"));
    ASSERT_TRUE(click_text("form[aria-label=\"AI patch\"] button", "Preview"));
    EXPECT_TRUE(shows("[aria-label=\"Refactor preview\"]", [](const std::string& t) { return has(t, "+New words."); }));
    show_panel();
    screenshots_in_both_themes("ide-refactor-ai-patch");
    ASSERT_TRUE(click_text("[aria-label=\"Refactor preview\"] button", "Apply"));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor\"] [role=\"status\"]", [](const std::string& t) {
        return has(t, "Applied AI patch preview with 2 edits");
    }));
    const fs::path clone = env_.home() / "clone";
    ASSERT_EQ(run_command({"git", "clone", "-q", alpha.string(), clone.string()}).exit_code, 0);
    ASSERT_EQ(run_command({"git", "apply", "-"}, clone, patch).exit_code, 0);
    EXPECT_EQ(read_file(alpha / "README.md"), read_file(clone / "README.md"));
}

// Rename matches by text: F2 on `square` in geo.py also finds an unrelated `def square` in
// shapes.py. The refactor preview marks both other files, shapes.py is left out, and Apply
// leaves it as it was. F2 in a C file says why it renames nothing.
TEST_F(IdeRefactorFlow, OtherFilesAreMarkedAndOneIsLeftOutAndCSaysWhy) {
    const fs::path alpha = code_ / "alpha";
    write_file(alpha / "geo.py", "def square(x):\n    return x * x\n");
    write_file(alpha / "tools.py", "from geo import square\nprint(square(2))\n");
    write_file(alpha / "shapes.py", "def square(n):\n    return [n] * 4\n");
    write_file(alpha / "main.c", "int count = 0;\n");
    invoke_ok("ide_set_read_write_trust", {{"repoPath", alpha.string()}, {"trusted", true}});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));

    ASSERT_TRUE(click_entry("geo.py"));
    ASSERT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "geo.py"; }));
    ASSERT_TRUE(click_word("def square", "square"));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kF2));
    ASSERT_TRUE(set_value("input[aria-label=\"New name\"]", "area"));
    ASSERT_TRUE(click_text("form[aria-label=\"Rename\"] button", "Refactor preview"));
    EXPECT_TRUE(shows("[aria-label=\"Refactor preview\"] [role=\"note\"]", [](const std::string& t) {
        return has(t, "2 other files have the name square too");
    }));
    ASSERT_TRUE(wd_->click("input[aria-label=\"Include shapes.py\"]"));
    // What Apply writes is counted from the files still ticked.
    EXPECT_TRUE(shows("[aria-label=\"Refactor preview\"] [aria-label=\"What Apply does\"]", [](const std::string& t) {
        return t == "3 edits in 2 files to apply; 1 file left out.";
    }));
    show_panel();
    screenshots_in_both_themes("ide-refactor-left-out");
    ASSERT_TRUE(click_text("[aria-label=\"Refactor preview\"] button", "Apply"));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor\"] [role=\"status\"]", [](const std::string& t) {
        return has(t, "Renamed square to area with 3 edits");
    }));
    EXPECT_EQ(read_file(alpha / "tools.py"), "from geo import area\nprint(area(2))\n");
    EXPECT_EQ(read_file(alpha / "geo.py"), "def area(x):\n    return x * x\n");
    EXPECT_EQ(read_file(alpha / "shapes.py"), "def square(n):\n    return [n] * 4\n");

    ASSERT_TRUE(click_entry("main.c"));
    ASSERT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "main.c"; }));
    ASSERT_TRUE(click_word("int count", "count"));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kF2));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor\"] [role=\"note\"]", [](const std::string& t) {
        return has(t, "main.c is C or C++: no language server is started for C");
    }));
    // F12 there says the same, at the cursor.
    ASSERT_TRUE(click_word("int count", "count"));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kF12));
    EXPECT_TRUE(shows(".ide-code .monaco-editor-overlaymessage", [](const std::string& t) {
        return has(t, "main.c is C or C++: no language server is started for C, and the built-in index that go to definition relies on does not read it.");
    }));
    screenshot("ide-f12-in-c-dark.png");
    set_theme("light");
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kF12));
    EXPECT_TRUE(shows(".ide-code .monaco-editor-overlaymessage", [](const std::string& t) { return has(t, "main.c is C or C++"); }));
    screenshot("ide-f12-in-c-light.png");
    set_theme("dark");
}

}  // namespace
}  // namespace qm::test
