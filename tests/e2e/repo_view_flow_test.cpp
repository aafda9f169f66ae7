// The repository view keeps its header true to the repository: a branch switched from one of
// its tabs, or made with git outside the program, shows without anyone pressing Refresh. A
// repository folder moved or deleted while it is shown says which folder is gone, on a small
// laptop screen, and is opened at its new place or taken off the list.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// The branch badge and whatever else the header's state holds.
constexpr const char* kHeaderState = ".qm-repo-head .qm-repo-state";

class RepoViewFlow : public WindowTest {
protected:
};

TEST_F(RepoViewFlow, ABranchSwitchUpdatesTheHeader) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(kHeaderState, [](const std::string& t) { return has(t, "main"); }));

    // Create a branch from the Branches tab, switching to it: the header follows at once.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-branches"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"New branch name\"]", "redesign"));
    ASSERT_TRUE(click_text("form[aria-label=\"New branch\"] button", "Create"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"branch", "--show-current"}) == "redesign\n"; }))
        << alpha_->git({"branch"});
    EXPECT_TRUE(shows(kHeaderState, [](const std::string& t) { return has(t, "redesign"); }));

    // The strip keeps its height beside a full panel, and its tabs stay clickable.
    json strip = wd_->execute("return document.querySelector('.qm-repo-view .qm-tabs').getBoundingClientRect().height;");
    EXPECT_GE(strip.get<double>(), 24.0) << strip.dump();
    screenshot("repo-view-dark.png");
    set_theme("light");
    screenshot("repo-view-light.png");
    set_theme("dark");

    // A branch made outside the program shows once the window is back in front...
    alpha_->git({"checkout", "-q", "-b", "made-outside"});
    wd_->execute("window.dispatchEvent(new Event('focus'));");
    EXPECT_TRUE(shows(kHeaderState, [](const std::string& t) { return has(t, "made-outside"); }));

    // ...or after Refresh (F5 does the same), with the tab counts read again too.
    alpha_->git({"checkout", "-q", "-b", "also-outside"});
    alpha_->write("more.txt", "another file written outside\n");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Refresh the repository\"]"));
    EXPECT_TRUE(shows(kHeaderState, [](const std::string& t) { return has(t, "also-outside"); }));
    EXPECT_TRUE(shows("#qm-repo-tab-changes", [](const std::string& t) { return has(t, "2"); }));

    // Ctrl+2 opens History, which shows the branch's commit.
    wd_->execute(R"JS(window.dispatchEvent(new KeyboardEvent('keydown', { key: '2', ctrlKey: true, bubbles: true }));)JS");
    EXPECT_TRUE(shows("#qm-repo-tab-history", [&](const std::string&) {
        return wd_->execute("return document.querySelector('#qm-repo-tab-history').getAttribute('aria-selected');") ==
               "true";
    }));
    EXPECT_TRUE(shows(".qm-repo-view .qm-tab-panel", [](const std::string& t) { return has(t, "Start alpha"); }));

    // A merge stopped by a conflict, started with git outside, is named in the header with both
    // of its branches.
    alpha_->git({"checkout", "-q", "-b", "feature/x", "main"});
    alpha_->commit_file("README.md", "theirs\n", "Change on feature/x");
    alpha_->git({"checkout", "-q", "main"});
    alpha_->commit_file("README.md", "ours\n", "Change on main");
    auto merge = alpha_->git_result({"merge", "feature/x"});
    ASSERT_NE(merge.exit_code, 0) << merge.out;
    ASSERT_EQ(alpha_->git({"diff", "--name-only", "--diff-filter=U"}), "README.md\n") << merge.err;
    wd_->execute("window.dispatchEvent(new Event('focus'));");
    EXPECT_TRUE(shows(kHeaderState, [](const std::string& t) { return has(t, "merging feature/x into main"); }));
    EXPECT_TRUE(shows("#qm-repo-tab-conflicts", [](const std::string& t) { return has(t, "1"); }));
    screenshot("repo-view-merging-dark.png");
}

// The alert that stands in the tabs' place for a folder that went away.
constexpr const char* kGone = "[role=\"alert\"][aria-label=\"Repository folder gone\"]";

namespace fs = std::filesystem;

// beta added on its own (a single repository outside the searched folder), gamma found under ~/code.
class RepoGoneFlow : public WindowTest {
protected:
    void before_launch() override {
        fs::create_directories(elsewhere_);
        fs::rename(code_ / "beta", elsewhere_ / "beta");
        invoke_ok("add_path", {{"extra", (elsewhere_ / "beta").string()}});
    }
    fs::path elsewhere_ = env_.home() / "elsewhere";
};

TEST_F(RepoGoneFlow, AFolderMovedOrDeletedWhileShownSaysWhichAndIsFoundAgainOrRemoved) {
    const fs::path& elsewhere = elsewhere_;
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click(repo_row(elsewhere / "beta")));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "beta"; }));

    // Moved while shown: the view names the folder it asked for, and opens it at its new place.
    fs::rename(elsewhere / "beta", elsewhere / "beta-moved");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Refresh the repository\"]"));
    EXPECT_TRUE(shows(kGone, [](const std::string& t) {
        return has(t, "The folder ~/elsewhere/beta is gone: it was moved or deleted, or is no longer a Git repository.");
    }));
    EXPECT_FALSE(has(texts("[role=\"alert\"]").dump(), "Press Refresh to try again"));
    screenshots_in_both_themes("repo-folder-gone-1024");
    ASSERT_TRUE(wd_->type(std::string(kGone) + " input[aria-label=\"Its new place\"]", "~/elsewhere/beta-moved"));
    ASSERT_TRUE(click_text(std::string(kGone) + " button", "Open it there"));
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "beta-moved"; }));
    EXPECT_TRUE(wait_for([&] {
        json extra = invoke_ok("load_config", json::object())["extra_paths"];
        return extra == json::array({(elsewhere / "beta-moved").string()});
    })) << invoke_ok("load_config", json::object())["extra_paths"].dump();
    EXPECT_TRUE(shows(".qm-repo-view .qm-tab-panel", [](const std::string& t) { return has(t, "No changes"); }));

    // Deleted while shown: taken off the list, which then lists it no more.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click(repo_row(code_ / "gamma")));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "gamma"; }));
    fs::remove_all(code_ / "gamma");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Refresh the repository\"]"));
    EXPECT_TRUE(shows(kGone, [](const std::string& t) { return has(t, "The folder ~/code/gamma is gone"); }));
    ASSERT_TRUE(click_text(std::string(kGone) + " button", "Remove from the list"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return !!document.querySelector('[data-repo-path]') && !document.querySelector(arguments[0]);",
                            json::array({repo_row(code_ / "gamma")})) == true;
    }));
    EXPECT_TRUE(wd_->execute("return !!document.querySelector(arguments[0]);", json::array({repo_row(code_ / "alpha")})) == true);
}

}  // namespace
}  // namespace qm::test
