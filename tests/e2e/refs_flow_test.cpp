// Branches and tags made from the history's context menu and a branch deleted from the
// Branches tab, checked against what git itself then reports.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class RefsFlowTest : public WindowTest {
protected:
    std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

    // Opens the context menu of the history row showing `summary`: by the keyboard (the row is
    // chosen with a real click, then Shift+F10 goes to the list) or by a right click on the row.
    bool open_menu(const std::string& summary, bool keyboard) {
        if (keyboard) {
            if (!click_text(".qm-commit-row", summary)) return false;
            if (!wd_->type(".qm-commit-list", "\xEE\x80\x88\xEE\x80\xBA\xEE\x80\x80")) return false;  // Shift, F10, release
        } else {
            if (!wait_for([&] { return wd_->execute(kMarkByText, json::array({".qm-commit-row", summary})) == true; }))
                return false;
            wd_->execute(R"JS(
                const row = document.querySelector('[data-e2e="target"]');
                const r = row.getBoundingClientRect();
                row.dispatchEvent(new MouseEvent('contextmenu',
                  { bubbles: true, cancelable: true, button: 2, clientX: r.left + 80, clientY: r.top + 10 }));)JS");
        }
        return shows("[role=\"menu\"]", [](const std::string& t) { return t.find("Copy commit id") != std::string::npos; });
    }

};

TEST_F(RefsFlowTest, BranchesAndTagsFromHistoryAndDeletesAnUnmergedBranch) {
    const std::string alpha = (code_ / "alpha").string();
    const std::string first = trim(alpha_->git({"rev-parse", "HEAD"}));
    const std::string second = trim(alpha_->commit_file("second.txt", "2\n", "Second alpha"));
    alpha_->commit_file("third.txt", "3\n", "Third alpha");
    // A branch whose commit is nowhere else: deleting it must be confirmed.
    alpha_->git({"checkout", "-q", "-b", "spike"});
    alpha_->commit_file("spike.txt", "s\n", "Spike work");
    alpha_->git({"checkout", "-q", "main"});
    GitRepo origin(env_.root() / "origin.git", true);
    alpha_->git({"remote", "add", "origin", origin.path().string()});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));

    // Branch from the oldest commit, opening the menu from the keyboard.
    ASSERT_TRUE(open_menu("Start alpha", true));
    screenshot("refs-history-menu-dark.png");
    set_theme("light");
    screenshot("refs-history-menu-light.png");
    set_theme("dark");
    ASSERT_TRUE(click_text("[role=\"menuitem\"]", "Branch from here"));
    ASSERT_TRUE(wd_->type("[role=\"dialog\"] input.qm-input", "from-start"));
    ASSERT_TRUE(wd_->click("[role=\"dialog\"] button[type=\"submit\"]"));
    EXPECT_TRUE(shows(".qm-history-note", [](const std::string& t) {
        return t.find("Created the branch from-start") != std::string::npos;
    }));
    EXPECT_EQ(trim(alpha_->git({"rev-parse", "refs/heads/from-start"})), first);
    EXPECT_EQ(trim(alpha_->git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
    // The new label is drawn on its commit once the write is heard.
    EXPECT_TRUE(shows(".qm-commit-row[data-oid=\"" + first + "\"]", [](const std::string& t) {
        return t.find("from-start") != std::string::npos;
    }));

    // Tag the second commit, opening the menu with a right click.
    ASSERT_TRUE(open_menu("Second alpha", false));
    ASSERT_TRUE(click_text("[role=\"menuitem\"]", "Tag here"));
    ASSERT_TRUE(wd_->type("[role=\"dialog\"] input.qm-input", "v0.1"));
    ASSERT_TRUE(wd_->click("[role=\"dialog\"] button[type=\"submit\"]"));
    EXPECT_TRUE(shows(".qm-history-note", [](const std::string& t) { return t.find("as v0.1") != std::string::npos; }));
    EXPECT_EQ(trim(alpha_->git({"rev-parse", "refs/tags/v0.1"})), second);

    // Copy a commit id: through the page's clipboard or the window's.
    ASSERT_TRUE(open_menu("Third alpha", false));
    ASSERT_TRUE(click_text("[role=\"menuitem\"]", "Copy commit id"));
    EXPECT_TRUE(shows(".qm-history-note", [](const std::string& t) { return t.find("Copied the id") != std::string::npos; }));

    // The Branches tab: the current branch cannot be deleted; the unmerged one only after a yes.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-branches"));
    ASSERT_TRUE(shows("ul[aria-label=\"Local branches\"]", [](const std::string& t) {
        return t.find("spike") != std::string::npos && t.find("from-start") != std::string::npos;
    }));
    EXPECT_EQ(wd_->execute("return document.querySelector('button[aria-label=\"Delete main\"]').disabled;"), true);
    screenshot("refs-branches-dark.png");
    set_theme("light");
    screenshot("refs-branches-light.png");
    set_theme("dark");

    ASSERT_TRUE(wd_->click("button[aria-label=\"Delete spike\"]"));
    ASSERT_TRUE(shows("[role=\"dialog\"]", [](const std::string& t) {
        return t.find("spike has commits that the current branch main does not contain") != std::string::npos;
    }));
    EXPECT_EQ(alpha_->git({"branch", "--list", "spike"}), "  spike\n");
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Delete anyway"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"branch", "--list", "spike"}).empty(); }));
    EXPECT_TRUE(shows("ul[aria-label=\"Local branches\"]", [](const std::string& t) {
        return t.find("spike") == std::string::npos;
    }));

    // Publishing pushes to origin and makes the pushed branch track it there.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Publish main\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Publish main to origin\"]", [](const std::string& t) {
        return t.find("Publish main to origin: done") != std::string::npos;
    }));
    EXPECT_EQ(origin.git({"rev-parse", "main"}), alpha_->git({"rev-parse", "main"}));
    EXPECT_EQ(alpha_->git({"rev-parse", "--abbrev-ref", "main@{upstream}"}), "origin/main\n");
    EXPECT_TRUE(shows("ul[aria-label=\"Local branches\"]", [](const std::string& t) {
        return t.find("→ origin/main") != std::string::npos;
    }));

    // A merged branch goes without a question.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Delete from-start\"]"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"branch", "--list", "from-start"}).empty(); }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector('[role=\"dialog\"]');"), false);
}

}  // namespace
}  // namespace qm::test
