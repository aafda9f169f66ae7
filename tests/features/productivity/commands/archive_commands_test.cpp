// Archived repositories and branch renames across real repositories, through the headless driver.
#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

using RepoArchive = SuiteDriver;

std::string rows_text(const Json& rows) {
    std::string out;
    for (const auto& r : rows) {
        std::string repo = r["repo_path"];
        out += repo.substr(repo.rfind('/') + 1) + " " + r["from"].get<std::string>() + ">" + r["to"].get<std::string>() +
               (r["ok"].get<bool>() ? " ok" : " FAIL " + r["message"].get<std::string>()) + "\n";
    }
    return out;
}

std::string branches(const GitRepo& repo) { return repo.git({"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes"}); }

TEST_F(RepoArchive, ArchiveIsExactAndKeepsTheFirstTime) {
    auto r = serve({
        {"multi_repo_archive", {{"repos", {"/r/b", "/r/b", "/r/B", "/r/b/"}}}},
        {"multi_repo_archive", {{"repos", {"/r/b", "/A"}}}},
        {"archived_repo_list", {}},
        {"multi_repo_unarchive", {{"repos", {"/never", "/r/B", "/r/B"}}}},
        {"archived_repo_list", {}},
    });
    EXPECT_EQ(r[0].value.dump(), R"({"archived":["/r/b","/r/B","/r/b/"],"already_archived":["/r/b"]})");
    EXPECT_EQ(r[1].value.dump(), R"({"archived":["/A"],"already_archived":["/r/b"]})");
    EXPECT_EQ(r[2].value, Json::array({"/A", "/r/B", "/r/b", "/r/b/"}));
    EXPECT_EQ(r[3].value, Json::array({"/r/B"}));
    EXPECT_EQ(r[4].value, Json::array({"/A", "/r/b", "/r/b/"}));
    Json stored = suite()["archived_repos"];
    EXPECT_EQ(stored["/r/b"], stored["/r/b/"]);  // one call, one time
    EXPECT_LE(stored["/r/b"].get<std::int64_t>(), stored["/A"].get<std::int64_t>());
}

TEST_F(RepoArchive, BranchRenamePreviewAndApply) {
    const auto root = std::filesystem::canonical(env_.root());
    GitRepo one(root / "one");
    one.commit_file("a.txt", "a\n", "first");
    for (const char* b : {"fix-a-b", "feat.x", "aaa", "fix-a/b", "keep"}) one.git({"branch", b});
    // An upstream on the current branch and a remote-tracking branch holding the pattern.
    one.git({"checkout", "-q", "-b", "fix-now"});
    one.git({"config", "branch.fix-now.remote", "origin"});
    one.git({"config", "branch.fix-now.merge", "refs/heads/fix-now"});
    one.git({"update-ref", "refs/remotes/origin/fix-remote", "HEAD"});
    GitRepo two(root / "two");
    two.commit_file("b.txt", "b\n", "first");
    two.git({"branch", "x-y"});

    const std::vector<std::string> repos = {(root / "one").string(), (root / "nothing").string(),
                                            (root / "one" / "sub").string(), (root / "two").string()};
    std::filesystem::create_directories(root / "one" / "sub");
    Json args = {{"repos", repos}, {"pattern", "-"}, {"replacement", "/"}};
    Json preview = value("multi_branch_rename_preview", args);
    // fix-a-b and fix-a/b both become fix/a/b: the preview shows both.
    EXPECT_EQ(rows_text(preview),
              "one fix-a-b>fix/a/b ok\n"
              "one fix-a/b>fix/a/b ok\n"
              "one fix-now>fix/now ok\n"
              "nothing > FAIL not a git repo\n"
              "sub > FAIL not a git repo\n"
              "two x-y>x/y ok\n");
    EXPECT_EQ(branches(one).find("refs/heads/fix/"), std::string::npos) << "the preview renamed something";

    Json applied = value("multi_branch_rename_apply", args);
    ASSERT_EQ(applied.size(), 6u);
    EXPECT_TRUE(applied[0]["ok"]);
    EXPECT_FALSE(applied[1]["ok"]);
    EXPECT_NE(applied[1]["message"].get<std::string>().find("fix/a/b"), std::string::npos) << applied[1];
    EXPECT_TRUE(applied[2]["ok"]) << applied[2];
    EXPECT_TRUE(applied[5]["ok"]);
    EXPECT_EQ(applied[3]["message"], "not a git repo");

    // Cross-checked with git: HEAD and the upstream followed the current branch; the remote
    // branch and the unrelated ones are untouched.
    EXPECT_EQ(one.git({"symbolic-ref", "HEAD"}), "refs/heads/fix/now\n");
    EXPECT_EQ(one.git({"config", "branch.fix/now.remote"}), "origin\n");
    EXPECT_EQ(branches(one),
              "refs/heads/aaa\nrefs/heads/feat.x\nrefs/heads/fix-a/b\nrefs/heads/fix/a/b\nrefs/heads/fix/now\n"
              "refs/heads/keep\nrefs/heads/main\nrefs/remotes/origin/fix-remote\n");
    EXPECT_EQ(two.git({"branch", "--list", "x/y"}), "  x/y\n");

    // Plain text patterns: "aa" in "aaa", a dot matching only a dot; an empty pattern plans nothing.
    const struct {
        const char* pattern;
        const char* replacement;
        const char* rows;
    } cases[] = {
        {"aa", "b", "one aaa>ba ok\n"},
        {".", "_", "one feat.x>feat_x ok\n"},
        {"", "z", ""},
    };
    for (const auto& c : cases) {
        Json got = value("multi_branch_rename_preview",
                         {{"repos", {repos[0]}}, {"pattern", c.pattern}, {"replacement", c.replacement}});
        EXPECT_EQ(rows_text(got), c.rows) << c.pattern;
    }
    // A replacement that starts with "-" is a name, never an option.
    Json dash = value("multi_branch_rename_apply", {{"repos", {repos[0]}}, {"pattern", "keep"}, {"replacement", "-D"}});
    ASSERT_EQ(dash.size(), 1u);
    EXPECT_FALSE(dash[0]["ok"]);
    EXPECT_NE(branches(one).find("refs/heads/keep\n"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
