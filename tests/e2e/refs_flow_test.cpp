// Branches and tags made from the history's context menu and a branch deleted from the
// Branches tab, checked against what git itself then reports; a clone's thousand tags in the
// Tags tab.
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
            if (!wd_->type(".qm-commit-list [role=\"listbox\"]", "\xEE\x80\x88\xEE\x80\xBA\xEE\x80\x80")) return false;  // Shift, F10, release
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

// As many tags as a long-lived project's clone has, packed: the tab draws the rows in view, the
// oldest tag is there at the end of the scroll, and a filter finds one far down the list.
TEST_F(RefsFlowTest, AThousandTagsDrawOnlyTheRowsInView) {
    const std::string alpha = (code_ / "alpha").string();
    const std::string head = trim(alpha_->git({"rev-parse", "HEAD"}));
    std::string stream;
    for (int i = 1; i <= 1008; ++i) {
        if (i % 2) {
            stream += fmt::format("reset refs/tags/v1.{}\nfrom {}\n\n", i, head);
            continue;
        }
        const std::string message = fmt::format("Release 1.{}\n\nNotes of the release.\n", i);
        stream += fmt::format("tag v1.{}\nfrom {}\ntagger Rel Eng <rel@example.com> {} +0000\ndata {}\n{}\n", i, head,
                              1'600'000'000 + i, message.size(), message);
    }
    const CommandResult made = run_command({"git", "fast-import", "--quiet"}, alpha_->path(), stream);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    alpha_->git({"pack-refs", "--all"});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-tags"));
    const char* drawn = R"JS(
return [...document.querySelectorAll('[aria-label="Tag list"] [role="listitem"]')].map((r) => r.dataset.tag);)JS";
    // The lightweight tags carry the commit's time, newer than every tagger's: they come first.
    ASSERT_TRUE(wait_for([&] {
        const json rows = wd_->execute(drawn);
        return rows.is_array() && !rows.empty() && rows[0] == "v1.1";
    })) << wd_->execute(drawn).dump();
    const json first = wd_->execute(drawn);
    EXPECT_GT(first.size(), 5u);
    EXPECT_LT(first.size(), 60u) << "only the rows in view, of 1008";
    EXPECT_TRUE(shows("[data-tag=\"v1.1\"] .rf-row-meta", [](const std::string& t) { return has(t, "Start alpha"); }));
    screenshots_in_both_themes("refs-many-tags");

    // The end of the tab's scroll holds the oldest tag; its message's first line shows.
    wd_->execute("const t = document.querySelector('.rf-tab'); t.scrollTop = t.scrollHeight;");
    EXPECT_TRUE(wait_for([&] {
        const json rows = wd_->execute(drawn);
        return rows.is_array() && std::find(rows.begin(), rows.end(), "v1.2") != rows.end();
    })) << wd_->execute(drawn).dump();
    EXPECT_TRUE(shows("[data-tag=\"v1.2\"] .rf-row-meta", [](const std::string& t) { return has(t, "Release 1.2 · Start alpha"); }));
    EXPECT_LT(wd_->execute(drawn).size(), 60u);

    ASSERT_TRUE(wd_->type("input[aria-label=\"Filter tags\"]", "v1.500"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute(drawn) == json::array({"v1.500"}); })) << wd_->execute(drawn).dump();

    resize_window(1024, 700);
    wd_->execute(kSetValue, json::array({"input[aria-label=\"Filter tags\"]", ""}));
    EXPECT_TRUE(wait_for([&] {
        const json rows = wd_->execute(drawn);
        return rows.is_array() && rows.size() > 3 && rows.size() < 60u;
    })) << wd_->execute(drawn).dump();
    const char* fits = R"JS(
const row = document.querySelector('[aria-label="Tag list"] [role="listitem"]');
const del = row && row.querySelector('button[aria-label^="Delete v"]');
return !!del && del.getBoundingClientRect().right <= row.getBoundingClientRect().right + 1;)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(fits) == true; }));
    screenshot("refs-many-tags-1024.png");
}

}  // namespace
}  // namespace qm::test
