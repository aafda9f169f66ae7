// A merge stopped on a conflict, settled in the window block by block and continued there,
// checked with real git; and a diff of the same file in both themes.

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Twelve lines; each side changes lines 2 and 10, so the merge stops with two conflict blocks.
std::string story(const std::string& second, const std::string& tenth) {
    std::string out;
    for (int i = 1; i <= 12; ++i) out += (i == 2 ? second : i == 10 ? tenth : "line " + std::to_string(i)) + "\n";
    return out;
}

using ConflictsFlow = WindowTest;

TEST_F(ConflictsFlow, AConflictResolvedTakingTheirsForOneHunk) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->commit_file("story.txt", story("line 2", "line 10"), "Add the story");
    alpha_->git({"checkout", "-q", "-b", "feature/x"});
    alpha_->commit_file("story.txt", story("second, the feature way", "tenth, the feature way"), "Tell it the feature way");
    alpha_->git({"checkout", "-q", "main"});
    alpha_->commit_file("story.txt", story("second, the main way", "tenth, the main way"), "Tell it the main way");
    auto merge = alpha_->git_result({"merge", "feature/x"});
    ASSERT_NE(merge.exit_code, 0) << merge.out;
    ASSERT_EQ(alpha_->git({"diff", "--name-only", "--diff-filter=U"}), "story.txt\n");

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-conflicts"));
    EXPECT_TRUE(shows(".rf-banner", [](const std::string& t) { return t.find("A merge is in progress.") != std::string::npos; }));
    ASSERT_TRUE(click_text(".rf-pick", "story.txt"));

    // The sides are named by branch, and the result opens in the code editor with both blocks.
    ASSERT_TRUE(wait_for([&] {
        return texts(".rf-version-head > span") == json::array({"main", "Common ancestor", "feature/x"});
    })) << texts(".rf-version-head > span").dump();
    ASSERT_TRUE(wait_for([&] { return texts(".qm-hunk-where").size() == 2; })) << texts(".qm-hunk-where").dump();
    EXPECT_EQ(texts(".qm-hunk-where"), json::array({"Conflict 1, lines 2–6", "Conflict 2, lines 14–18"}));
    EXPECT_TRUE(shows(".qm-code .monaco-editor", [](const std::string& t) {
        return t.find("tenth, the feature way") != std::string::npos;
    }));
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('.qm-code .qm-conflict-theirs').length > 0;"), true)
        << "the blocks are not tinted";
    screenshot("conflicts-dark.png");
    set_theme("light");
    screenshot("conflicts-light.png");
    set_theme("dark");

    // Theirs for the first block, ours for the one left.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Conflict 1: take feature/x\"]"));
    ASSERT_TRUE(wait_for([&] { return texts(".qm-hunk-where").size() == 1; }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Conflict 1: take main\"]"));
    EXPECT_TRUE(shows(".qm-hunks-none", [](const std::string& t) { return t == "No conflict blocks are left in the result."; }));
    ASSERT_TRUE(click_text("button", "Save result and mark resolved"));

    const std::string expected = story("second, the feature way", "tenth, the main way");
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"diff", "--name-only", "--diff-filter=U"}).empty(); }));
    EXPECT_EQ(read_file(code_ / "alpha" / "story.txt"), expected);

    // Continue the merge in the window.
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
            const b = [...document.querySelectorAll('.rf-banner button')].find((e) => e.textContent.includes('Continue merge'));
            return !!b && !b.disabled;)JS") == true;
    })) << "Continue merge never became available";
    ASSERT_TRUE(click_text(".rf-banner button", "Continue merge"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "Merge branch 'feature/x'\n"; }))
        << alpha_->git({"log", "--oneline", "-5"});
    EXPECT_EQ(alpha_->git({"log", "-1", "--format=%P"}).find(' ') != std::string::npos, true) << "not a merge commit";
    EXPECT_EQ(alpha_->git({"show", "HEAD:story.txt"}), expected);
    EXPECT_EQ(alpha_->git({"log", "--format=%s", "-4"}),
              "Merge branch 'feature/x'\nTell it the main way\nTell it the feature way\nAdd the story\n");
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "?? notes.txt\n");
    EXPECT_TRUE(shows(".rf-tab", [](const std::string& t) { return t.find("No conflicts") != std::string::npos; }));

    // A change to the same file as a diff: side by side once the pane is wide enough.
    alpha_->write("story.txt", story("second, edited again", "tenth, the main way"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wd_->click(".qm-file-name[data-path=\"story.txt\"]"));
    EXPECT_TRUE(shows(".qm-diff .monaco-diff-editor", [](const std::string& t) {
        return t.find("second, edited again") != std::string::npos;
    }));
    auto pane = [&] {
        return wd_->execute(R"JS(
            const body = document.querySelector('.qm-diff-body');
            const host = document.querySelector('.qm-diff-editor');
            return { layout: body.dataset.layout, width: host.clientWidth };)JS");
    };
    // The window's 1,400 px leave the pane beside the file list wide enough for both sides.
    ASSERT_GE(pane()["width"].get<int>(), 840) << pane().dump();
    // The editor follows its pane's width once it has measured it.
    EXPECT_TRUE(wait_for([&] { return pane()["layout"] == "side-by-side"; })) << pane().dump();
    EXPECT_TRUE(shows(".qm-diff-count", [](const std::string& t) { return t == "1 change"; }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector('.qm-diff .monaco-diff-editor.side-by-side');"), true);
    screenshots_in_both_themes("diff-side-by-side");

    // A laptop's 1,024 px do not: the open diff turns inline without being opened again.
    resize_window(1024, 700);
    EXPECT_TRUE(wait_for([&] { return pane()["layout"] == "inline"; })) << pane().dump();
    EXPECT_LT(pane()["width"].get<int>(), 840) << pane().dump();
    screenshots_in_both_themes("diff-inline");
}

}  // namespace
}  // namespace qm::test
