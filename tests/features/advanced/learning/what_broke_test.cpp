// What broke, on real repositories: the suspects against git log, the dirty tree against git
// status, the commit count's bounds, and a repository without commits.
#include "features/advanced/learning/commands/learning_commands.hpp"

#include "capture.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::advanced::commands {
namespace {
using call::Json;

// Without a limit the argument is left out altogether, so the command's own default applies.
Json summary(const std::string& repo, std::optional<int> limit = std::nullopt) {
    Json args = {{"repo", repo}};
    if (limit) args["limit"] = *limit;
    auto a = test::call_body("what_broke_summary", what_broke_summary, args);
    EXPECT_TRUE(a.ok) << a.value;
    return a.value;
}

TEST(WhatBroke, FlagsRiskySubjectsAndTheDirtyTree) {
    // env must be declared before repo, which lives under its root. Locals are destroyed in
    // reverse order, so the repository object goes first.
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    // Listed oldest first, in the order they are committed. Keywords match in any case and inside
    // words: "Prefix" counts as a fix because it contains "fix". "FIXUP!" contains it too, but the
    // work-in-progress reason takes precedence.
    const std::vector<std::string> subjects = {"Start",   "Bump deps to 2.0", "Prefix the names", "FIXUP! tidy",
                                               "WIP: half", "Revert \"Start\"", "Add docs"};
    for (std::size_t i = 0; i < subjects.size(); ++i) repo.commit_file("f" + std::to_string(i), "x\n", subjects[i]);
    repo.write("dirty.txt", "new\n");
    // Makes sure git itself sees the tree as dirty before the command's flag is checked against
    // it.
    ASSERT_FALSE(repo.git({"status", "--porcelain"}).empty());

    Json s = summary(repo.path().string());
    EXPECT_EQ(s["repo"], repo.path().string());
    EXPECT_EQ(s["status_dirty"], true);
    // The branch name is asked of git because the name of a first branch depends on its settings.
    // The part from the newline on is cut off.
    EXPECT_EQ(s["branch"], repo.git({"branch", "--show-current"}).substr(0, repo.git({"branch", "--show-current"}).find('\n')));
    // Newest first, as git log lists them; "Add docs" and "Start" carry no keyword.
    const std::string log = repo.git({"log", "--format=%H %s"});
    struct Expect {
        const char* subject;
        const char* reason;
    };
    const Expect expected[] = {
        {"Revert \"Start\"", "Revert commit: an earlier change was undone here."},
        {"WIP: half", "Work-in-progress commit: may be incomplete."},
        {"FIXUP! tidy", "Work-in-progress commit: may be incomplete."},
        {"Prefix the names", "Fix commit: was the previous one breaking things?"},
        {"Bump deps to 2.0", "Dependency bump: a library version changed."},
    };
    ASSERT_EQ(s["suspect_commits"].size(), std::size(expected)) << s.dump(2);
    std::string ids;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Json& c = s["suspect_commits"][i];
        EXPECT_EQ(c["summary"], expected[i].subject);
        EXPECT_EQ(c["reason"], expected[i].reason);
        const std::string oid = c["short_oid"];
        // The log prints full hashes, so a short one is found as a part of its full form.
        EXPECT_NE(log.find(oid), std::string::npos);
        ids += (ids.empty() ? "" : ", ") + oid;
    }
    // The headline must name the commits in the same order as the list, newest first.
    EXPECT_EQ(s["headline"], "Likely starting points: " + ids + ".");
    // All 7 commits are read because the default limit is 10.
    EXPECT_EQ(s["bullet_points"][0], "Scanned the last 7 commits on " + s["branch"].get<std::string>() + ".");
    EXPECT_EQ(s["bullet_points"][1], "Working tree is dirty: uncommitted edits may be masking the real regression.");
    EXPECT_EQ(s["bullet_points"][2], "5 suspect commits flagged - try `git bisect start` between them.");
    EXPECT_EQ(s["bullet_points"].size(), 4u);

    // Limit 0 reads one commit: the newest, with no keyword, is the one place to start.
    Json one = summary(repo.path().string(), 0);
    ASSERT_EQ(one["suspect_commits"].size(), 1u);
    EXPECT_EQ(one["suspect_commits"][0]["summary"], "Add docs");
    EXPECT_EQ(one["suspect_commits"][0]["reason"], "Most recent commit: start your bisect here.");
    EXPECT_EQ(one["bullet_points"][2], "One suspect commit flagged: " + one["suspect_commits"][0]["short_oid"].get<std::string>() + ".");
    EXPECT_FALSE(test::call_body("what_broke_summary", what_broke_summary, {{"repo", repo.path().string()}, {"limit", -1}}).ok);
}

TEST(WhatBroke, CountIsBoundedAndAnEmptyRepositoryHasNoCulprits) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    Json s = summary(repo.path().string());
    // A repository without commits may give no branch name, and the text then says "HEAD".
    const std::string on = s["branch"].is_string() ? s["branch"].get<std::string>() : "HEAD";
    EXPECT_EQ(s["headline"], "No obvious culprits in the last commits.");
    EXPECT_EQ(s["suspect_commits"], Json::array());
    EXPECT_EQ(s["status_dirty"], false);
    EXPECT_EQ(s["bullet_points"], Json::array({"Scanned the last 0 commits on " + on + ".", "Working tree is clean.",
                                               "Run the failing command / test against each suspect; pivot with bisect to "
                                               "narrow it down."}));
    // Each subject contains "fix", so each commit read becomes a suspect and the number of
    // suspects shows how many were read. Of the 60, asking for 60 gives the upper bound of 50, and
    // asking for no number gives the default of 10.
    for (int i = 0; i < 60; ++i) repo.git({"commit", "--allow-empty", "-q", "-m", "fix " + std::to_string(i)});
    EXPECT_EQ(summary(repo.path().string(), 60)["suspect_commits"].size(), 50u);
    EXPECT_EQ(summary(repo.path().string())["suspect_commits"].size(), 10u);
    // A folder that does not exist is refused, unlike a repository that merely has no commits.
    EXPECT_FALSE(test::call_body("what_broke_summary", what_broke_summary, {{"repo", (env.root() / "none").string()}}).ok);
}

}  // namespace
}  // namespace qm::advanced::commands
