// The Changes view with real git: one hunk of two staged and committed alone, one staged from
// its glyph in the diff's gutter, and a pull of a branch that diverged from its upstream,
// combined by rebasing as the user chose in the window.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Twenty lines, with the given replacements; lines 2 and 18 are far enough apart to make two hunks.
std::string lines(const std::map<int, std::string>& changed = {}) {
    std::string out;
    for (int i = 1; i <= 20; ++i) out += (changed.contains(i) ? changed.at(i) : "line " + std::to_string(i)) + "\n";
    return out;
}

class ChangesFlow : public WindowTest {
protected:
    // A remote that moved on after alpha's branch took a commit of its own.
    void diverge_from_a_remote() {
        GitRepo remote(env_.root() / "remote.git", /*bare=*/true);
        alpha_->git({"remote", "add", "origin", remote.path().string()});
        alpha_->git({"push", "-q", "-u", "origin", "main"});
        alpha_->commit_file("remote.txt", "from the remote\n", "Remote change");
        alpha_->git({"push", "-q", "origin", "main"});
        alpha_->git({"reset", "-q", "--hard", "HEAD~1"});
        alpha_->commit_file("local.txt", "made here\n", "Local change");
    }
    void open_alpha() { ASSERT_TRUE(wd_->click("[data-repo-path=\"" + (code_ / "alpha").string() + "\"]")); }
};

TEST_F(ChangesFlow, StageOneHunkAndCommit) {
    alpha_->commit_file("story.txt", lines(), "Add the story");
    alpha_->write("story.txt", lines({{2, "second, edited"}, {18, "eighteenth, edited"}}));

    open_alpha();
    ASSERT_TRUE(wd_->click("button.qm-file-name[data-group=\"unstaged\"][data-path=\"story.txt\"]"));
    ASSERT_TRUE(wait_for([&] { return texts(".qm-chunk-lines").size() == 2; })) << texts(".qm-chunk-lines").dump();
    EXPECT_EQ(texts(".qm-chunk-lines"), json::array({"Line 2", "Line 18"}));

    // Choose the second hunk for the screenshots, then stage the first by its own button.
    ASSERT_TRUE(wd_->click(".qm-chunk:nth-child(2) button.qm-chunk-select"));
    EXPECT_TRUE(shows(".qm-chunk-selected .qm-chunk-lines", [](const std::string& t) { return t == "Line 18"; }));
    EXPECT_TRUE(shows(".qm-change-diff .monaco-diff-editor", [](const std::string& t) { return has(t, "eighteenth, edited"); }));
    screenshot("changes-dark.png");
    set_theme("light");
    screenshot("changes-light.png");
    set_theme("dark");

    ASSERT_TRUE(click_text(".qm-chunk:nth-child(1) .qm-chunk-actions button", "Stage hunk"));
    ASSERT_TRUE(wait_for([&] { return alpha_->git({"diff", "--cached", "--name-only"}) == "story.txt\n"; }));
    // The file is now on both sides; the commit takes the staged one.
    ASSERT_TRUE(shows(".qm-commit-box button.qm-btn-primary", [](const std::string& t) { return t == "Commit 1 file"; }));
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"Commit message\"]", "Edit the second line"));
    ASSERT_TRUE(wd_->click(".qm-commit-box button.qm-btn-primary"));
    ASSERT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "Edit the second line\n"; }))
        << alpha_->git({"log", "--oneline"});

    std::string shown = alpha_->git({"show", "--format=", "HEAD"});
    EXPECT_TRUE(has(shown, "+second, edited")) << shown;
    EXPECT_FALSE(has(shown, "eighteenth")) << shown;
    std::string left = alpha_->git({"diff"});
    EXPECT_TRUE(has(left, "+eighteenth, edited")) << left;
    EXPECT_FALSE(has(left, "second, edited")) << left;
}

TEST_F(ChangesFlow, StageAHunkFromTheDiffGutter) {
    alpha_->commit_file("story.txt", lines(), "Add the story");
    alpha_->write("story.txt", lines({{2, "second, edited"}, {18, "eighteenth, edited"}}));

    open_alpha();
    ASSERT_TRUE(wd_->click("button.qm-file-name[data-group=\"unstaged\"][data-path=\"story.txt\"]"));
    // Each hunk has its stage and discard glyphs beside its first changed line.
    auto glyphs = [&](const std::string& kind) {
        return wd_->execute("return document.querySelectorAll('.qm-change-diff .qm-hunk-glyph.qm-hunk-' + arguments[0]).length;",
                            json::array({kind}));
    };
    ASSERT_TRUE(wait_for([&] { return glyphs("stage") == 2 && glyphs("discard") == 2; }))
        << glyphs("stage").dump() << " " << glyphs("discard").dump();
    screenshots_in_both_themes("changes-gutter");

    // The lower of the two stage glyphs is the second hunk's (line 18); a real click reaches the
    // editor's own mouse handling, which tells the glyph by its line and lane.
    ASSERT_EQ(wd_->execute(R"JS(
        document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
        const all = [...document.querySelectorAll('.qm-change-diff .qm-hunk-glyph.qm-hunk-stage')];
        all.sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
        all[all.length - 1].setAttribute('data-e2e', 'target');
        return all.length;)JS"),
              2);
    ASSERT_TRUE(wd_->click("[data-e2e=\"target\"]"));
    ASSERT_TRUE(wait_for([&] { return has(alpha_->git({"diff", "--cached"}), "+eighteenth, edited"); }))
        << alpha_->git({"status", "--short"});
    std::string staged = alpha_->git({"diff", "--cached"});
    EXPECT_FALSE(has(staged, "second, edited")) << staged;
    std::string left = alpha_->git({"diff"});
    EXPECT_TRUE(has(left, "+second, edited")) << left;
    EXPECT_FALSE(has(left, "eighteenth")) << left;
    // The list beside the diff follows: one hunk is left on this side.
    EXPECT_TRUE(wait_for([&] { return texts(".qm-chunk-lines") == json::array({"Line 2"}); })) << texts(".qm-chunk-lines").dump();

    // Fetch, pull and push stay above the tabs, with their keys, whichever tab is shown.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "History"));
    EXPECT_TRUE(shows(".qm-repo-remote .qm-remote-actions", [](const std::string& t) { return has(t, "Fetch") && has(t, "Push"); }));
    screenshots_in_both_themes("history-remote-bar");
}

TEST_F(ChangesFlow, PullOnADivergedBranchWithRebase) {
    diverge_from_a_remote();

    open_alpha();
    EXPECT_TRUE(shows(".qm-remote-status", [](const std::string& t) {
        return has(t, "main and origin/main have diverged: 1 commit to push, 1 commit to pull.");
    }));
    EXPECT_TRUE(shows(".qm-remote-actions .qm-btn-primary", [](const std::string& t) { return t == "Pull"; }));

    ASSERT_TRUE(click_text(".qm-remote-actions button", "Pull"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Merge or rebase?"); }));
    // While the question is open, no failure shows behind it.
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('.qm-remote-result').length;"), 0);
    screenshot("changes-pull-choice.png");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Rebase"));

    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "--format=%s", "-3"}) == "Local change\nRemote change\nStart alpha\n"; }))
        << alpha_->git({"log", "--oneline", "--graph", "--all"});
    EXPECT_TRUE(shows(".qm-remote-result", [](const std::string& t) { return has(t, "Pull finished."); }));
    // Now only ahead: Push leads, and the choice is kept for this repository.
    EXPECT_TRUE(shows(".qm-remote-actions .qm-btn-primary", [](const std::string& t) { return t == "Push"; }));
    EXPECT_EQ(wd_->execute("return localStorage.getItem('qm.pullMode:' + arguments[0]);", json::array({alpha_->path().string()})),
              "rebase");
}

TEST_F(ChangesFlow, PullOnADivergedBranchWithALocalEditAnsweredRebaseKeepsTheEdit) {
    diverge_from_a_remote();
    // An edit not committed yet: git refuses to rebase over it.
    alpha_->write("README.md", "alpha, edited and not committed\n");

    open_alpha();
    ASSERT_TRUE(click_text(".qm-remote-actions button", "Pull"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Merge or rebase?"); }));
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Rebase"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Set your edits aside for the pull?"); }));
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('.qm-remote-result').length;"), 0);
    screenshot("changes-pull-edits-aside.png");
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Set aside and pull"));

    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "--format=%s", "-3"}) == "Local change\nRemote change\nStart alpha\n"; }))
        << alpha_->git({"log", "--oneline", "--graph", "--all"});
    EXPECT_TRUE(shows(".qm-remote-result", [](const std::string& t) {
        return has(t, "Pull finished.") && has(t, "Your uncommitted edits were set aside for the pull and brought back.");
    }));
    // Up to date with the remote, the edit still in the working tree and no stash left behind.
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"status", "--porcelain"}) == " M README.md\n?? notes.txt\n"; }))
        << alpha_->git({"status", "--porcelain"});
    EXPECT_EQ(alpha_->git({"rev-list", "--count", "HEAD..origin/main"}), "0\n");
    EXPECT_EQ(alpha_->git({"stash", "list"}), "");
    // git's text is shown without terminal control sequences.
    json text = wd_->execute("return document.querySelector('.qm-remote-result').textContent;");
    EXPECT_FALSE(has(text.get<std::string>(), "\x1b")) << text.dump();
    screenshots_in_both_themes("changes-pull-edits-back");
}

// The same window on a desktop in German: git's answers still lead to the right questions.
class ChangesFlowInGerman : public ChangesFlow {
protected:
    void SetUp() override {
        env_.set("LANG", "de_DE.UTF-8");
        env_.set("LANGUAGE", "de");
        env_.set("LC_ALL", std::nullopt);
        env_.set("LC_MESSAGES", std::nullopt);
        const CommandResult german = run_command({"git", "rev-parse", "--verify", "no-such"}, env_.root());
        if (!has(german.err, "Schwerwiegend"))
            GTEST_SKIP() << "git does not answer in German here: the de_DE.UTF-8 locale (scripts/setup.sh compiles it) "
                            "or git's German messages are missing; git said: "
                         << german.err;
        ChangesFlow::SetUp();
    }
};

// A push the remote refuses offers "Pull first"; the pull of the diverged branch asks merge or
// rebase; the rebase refused for an uncommitted edit offers to set it aside; and the pull ends.
TEST_F(ChangesFlowInGerman, PushRefusedThenPullFirstOfADivergedBranchWithAnEditInTheWay) {
    diverge_from_a_remote();
    alpha_->write("README.md", "alpha, edited and not committed\n");

    open_alpha();
    ASSERT_TRUE(click_text(".qm-remote-actions button", "Push"));
    ASSERT_TRUE(shows(".qm-remote-result", [](const std::string& t) {
        return has(t, "Push failed. The remote branch has commits you do not have yet. Pull first, then push again.");
    }));
    ASSERT_TRUE(click_text(".qm-remote-next button", "Pull first"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Merge or rebase?"); }));
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Rebase"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Set your edits aside for the pull?"); }));
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Set aside and pull"));

    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "--format=%s", "-3"}) == "Local change\nRemote change\nStart alpha\n"; }))
        << alpha_->git({"log", "--oneline", "--graph", "--all"});
    EXPECT_TRUE(shows(".qm-remote-result", [](const std::string& t) {
        return has(t, "Pull finished.") && has(t, "Your uncommitted edits were set aside for the pull and brought back.");
    }));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"status", "--porcelain"}) == " M README.md\n?? notes.txt\n"; }))
        << alpha_->git({"status", "--porcelain"});
    EXPECT_EQ(alpha_->git({"stash", "list"}), "");
}

}  // namespace
}  // namespace qm::test
