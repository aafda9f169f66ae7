// The IDE never loses an edit, on a small laptop screen: an edit made in the IDE is still there,
// unsaved, after a visit to Changes and to the repository list; closing its tab asks, and Cancel
// keeps it, Discard drops it (the file on disk untouched) and Save writes it. Ctrl+S saves from
// inside the editor and Ctrl+Shift+S saves every changed file. A Latin-1 file opens read-only
// with the reason, and no key writes it: its bytes stay as they were.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kCtrl = "\uE009", kShift = "\uE008", kEnd = "\uE010";

class IdeUnsavedFlow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        alpha_->write("src/keep.ts", "let kept = 1;\n");
        alpha_->write("src/other.ts", "let other = 1;\n");
        alpha_->write("legacy.txt", kLatin1);
        alpha_->git({"add", "-A"});
        alpha_->git({"commit", "-q", "-m", "sources"});
        ASSERT_TRUE(wd_->set_window_size(1024, 700));
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));
        ASSERT_TRUE(wd_->click(repo_row(alpha())));
        ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
        ASSERT_TRUE(click_entry("src"));
    }
    fs::path alpha() const { return code_ / "alpha"; }
    bool click_entry(const std::string& rel) { return wd_->click(".ide-tree-entry[title=\"" + rel + "\"]"); }
    // Opens the file and waits until the editor shows its first line.
    ::testing::AssertionResult open(const std::string& rel, const std::string& first_line) {
        if (!click_entry(rel)) return ::testing::AssertionFailure() << "no entry " << rel;
        return shows(".ide-code .view-lines", [&](const std::string& t) { return t.starts_with(first_line); });
    }
    bool keys(const std::string& k) { return wd_->type(".ide-code .monaco-editor textarea", k); }
    // Clicks into the text, as a user does before typing, and types at its end.
    bool append(const std::string& text) {
        return wd_->click(".ide-code .view-line span span") && keys(kCtrl + kEnd) && keys(text);
    }
    ::testing::AssertionResult editor_has(const std::string& part) {
        return shows(".ide-code .view-lines", [&](const std::string& t) { return has(t, part); });
    }
    bool tab_unsaved(const std::string& name) {
        return wd_->execute(R"JS(
            const tab = [...document.querySelectorAll('.ide-tab-name')].find((t) => t.textContent.startsWith(arguments[0]));
            return !!tab && !!tab.querySelector('[aria-label="unsaved"]');)JS",
                            json::array({name})) == true;
    }
    static constexpr const char* kLatin1 = "caf\xe9 cr\xe8me\r\n";
};

TEST_F(IdeUnsavedFlow, AnEditOutlastsOtherViewsAndItsTabAsksBeforeClosing) {
    ASSERT_TRUE(open("src/keep.ts", "let kept = 1;"));
    ASSERT_TRUE(append("// edited"));
    ASSERT_TRUE(editor_has("// edited"));

    // To Changes and back, then to the repository list and back: the edit is still there, unsaved.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('.ide-view');") == true; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    EXPECT_TRUE(editor_has("// edited"));
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("#nav-repo"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    EXPECT_TRUE(editor_has("// edited"));
    EXPECT_TRUE(tab_unsaved("keep.ts"));
    EXPECT_EQ(read_file(alpha() / "src/keep.ts"), "let kept = 1;\n");

    // Closing the tab asks. Cancel: it stays, with the edit.
    const std::string dialog = "[role=\"dialog\"][aria-labelledby]";
    ASSERT_TRUE(wd_->click("button[aria-label=\"Close src/keep.ts\"]"));
    ASSERT_TRUE(shows(dialog + " .qm-dialog-title", [](const std::string& t) { return t == "Save the changes to keep.ts?"; }));
    screenshot("ide-unsaved-question-dark.png");
    ASSERT_TRUE(click_text(dialog + " button", "Cancel"));
    EXPECT_TRUE(wait_for([&] { return texts(dialog).empty(); }));
    EXPECT_TRUE(editor_has("// edited"));

    // Discard: the tab goes, the file keeps what it held.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Close src/keep.ts\"]"));
    ASSERT_TRUE(click_text(dialog + " button", "Discard"));
    EXPECT_TRUE(wait_for([&] { return texts(".ide-tab-name").empty(); })) << texts(".ide-tab-name").dump();
    EXPECT_EQ(read_file(alpha() / "src/keep.ts"), "let kept = 1;\n");

    // Save: the file holds the edit, and the tab goes. (The tree kept its folder open.)
    ASSERT_TRUE(open("src/keep.ts", "let kept = 1;"));
    ASSERT_TRUE(append("// saved"));
    ASSERT_TRUE(editor_has("// saved"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Close src/keep.ts\"]"));
    ASSERT_TRUE(click_text(dialog + " button", "Save"));
    EXPECT_TRUE(wait_for([&] { return read_file(alpha() / "src/keep.ts") == "let kept = 1;\n// saved"; }))
        << read_file(alpha() / "src/keep.ts");
    EXPECT_TRUE(wait_for([&] { return texts(".ide-tab-name").empty(); }));
}

TEST_F(IdeUnsavedFlow, CtrlSSavesFromTheEditorAndCtrlShiftSSavesEveryFile) {
    ASSERT_TRUE(open("src/keep.ts", "let kept = 1;"));
    ASSERT_TRUE(append("// one"));
    ASSERT_TRUE(keys(kCtrl + "s"));
    EXPECT_TRUE(wait_for([&] { return read_file(alpha() / "src/keep.ts") == "let kept = 1;\n// one"; }))
        << read_file(alpha() / "src/keep.ts");
    EXPECT_TRUE(wait_for([&] { return !tab_unsaved("keep.ts"); }));

    ASSERT_TRUE(append(" two"));
    ASSERT_TRUE(open("src/other.ts", "let other = 1;"));
    ASSERT_TRUE(append("// three"));
    ASSERT_TRUE(wait_for([&] { return tab_unsaved("keep.ts") && tab_unsaved("other.ts"); }));
    ASSERT_TRUE(keys(kCtrl + kShift + "s"));
    EXPECT_TRUE(wait_for([&] {
        return read_file(alpha() / "src/keep.ts") == "let kept = 1;\n// one two" &&
               read_file(alpha() / "src/other.ts") == "let other = 1;\n// three";
    })) << read_file(alpha() / "src/keep.ts") << read_file(alpha() / "src/other.ts");
    EXPECT_TRUE(wait_for([&] { return !tab_unsaved("keep.ts") && !tab_unsaved("other.ts"); }));
    // Each save is a snapshot in the local history.
    EXPECT_EQ(invoke_ok("ide_local_history_list", {{"repoPath", alpha().string()}, {"relPath", "src/keep.ts"}}).size(), 2u);
}

TEST_F(IdeUnsavedFlow, ALatin1FileOpensReadOnlyAndKeepsItsBytes) {
    ASSERT_TRUE(open("legacy.txt", "caf\uFFFD cr\uFFFDme"));
    EXPECT_TRUE(shows(".ide-editor [role=\"note\"]", [](const std::string& t) {
        return has(t, "Shown read-only") && has(t, "not valid UTF-8");
    }));
    EXPECT_EQ(wd_->execute("return [...document.querySelectorAll('.ide-editor .ide-toolbar button')].find((b) => b.textContent === 'Save').disabled;"),
              true);
    screenshot("ide-latin1-read-only-dark.png");
    // Typing changes nothing, and neither save key writes it.
    ASSERT_TRUE(append("x"));
    ASSERT_TRUE(keys(kCtrl + "s"));
    ASSERT_TRUE(keys(kCtrl + kShift + "s"));
    EXPECT_FALSE(tab_unsaved("legacy.txt"));
    // A save of another file afterwards shows the keys have been handled.
    ASSERT_TRUE(open("src/keep.ts", "let kept = 1;"));
    ASSERT_TRUE(append("// y"));
    ASSERT_TRUE(keys(kCtrl + "s"));
    ASSERT_TRUE(wait_for([&] { return read_file(alpha() / "src/keep.ts") == "let kept = 1;\n// y"; }));
    EXPECT_EQ(read_file(alpha() / "legacy.txt"), kLatin1);
    EXPECT_EQ(alpha_->git({"status", "--porcelain", "--", "legacy.txt"}), "");
}

}  // namespace
}  // namespace qm::test
