// The submodule engine against `git submodule status` and git's own configuration, on real
// superprojects with a submodule cloned from a local repository.
#include "git/submodule.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "submodule_fixture.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::SubmoduleRepos;
using test::TempDir;
using test::trim_line;

SubmoduleInfo only(const std::vector<SubmoduleInfo>& list) {
    EXPECT_EQ(list.size(), 1u);
    return list.at(0);
}

TEST(SubmoduleList, RepositoryWithoutSubmodulesGivesAnEmptyList) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.commit_file("a", "a\n", "one");
    EXPECT_TRUE(list_submodules(repo.path().string()).empty());
    EXPECT_THROW(list_submodules((dir.path() / "nowhere").string()), AppError);
}

TEST(SubmoduleList, CheckedOutAsRecordedIsUnchangedAndAgreesWithGit) {
    SubmoduleRepos fx;
    const auto& info = only(list_submodules(fx.super.path().string()));
    auto git_view = test::git_submodule_status(fx.super).at("deps/lib");

    EXPECT_EQ(git_view.state, ' ');
    EXPECT_EQ(info.name, "deps/lib");
    EXPECT_EQ(info.path, "deps/lib");
    EXPECT_EQ(info.url, fx.lib.path().string());
    EXPECT_EQ(info.branch, std::nullopt);
    EXPECT_EQ(info.head_oid, git_view.oid);
    EXPECT_EQ(info.index_oid, git_view.oid);
    EXPECT_EQ(info.working_oid, git_view.oid);
    EXPECT_EQ(info.head_oid, fx.lib_first);
    EXPECT_TRUE(info.initialized);
    EXPECT_TRUE(info.has_workdir);
    EXPECT_EQ(info.status, SubmoduleStatus::unchanged);
}

TEST(SubmoduleList, UninitialisedCloneNeedsInitLikeGitsMinus) {
    SubmoduleRepos fx;
    GitRepo clone = fx.clone_super("clone");
    const auto& info = only(list_submodules(clone.path().string()));
    auto git_view = test::git_submodule_status(clone).at("deps/lib");

    EXPECT_EQ(git_view.state, '-');
    EXPECT_EQ(info.head_oid, git_view.oid);
    EXPECT_EQ(info.working_oid, std::nullopt);
    EXPECT_TRUE(info.initialized);  // recorded in HEAD
    EXPECT_FALSE(info.has_workdir);
    EXPECT_EQ(info.status, SubmoduleStatus::needs_init);
}

TEST(SubmoduleList, CheckoutThatDiffersFromTheRecordedCommitIsUncommittedLikeGitsPlus) {
    SubmoduleRepos fx;
    // The submodule's checkout moves ahead of what the superproject records.
    std::string newer = fx.lib.commit_file("a.txt", "two\n", "lib two");
    fx.sub_git({"pull", "-q", "origin", "main"});
    {
        const auto& info = only(list_submodules(fx.super.path().string()));
        auto git_view = test::git_submodule_status(fx.super).at("deps/lib");
        EXPECT_EQ(git_view.state, '+');
        EXPECT_EQ(info.working_oid, git_view.oid);
        EXPECT_EQ(info.working_oid, newer);
        EXPECT_EQ(info.index_oid, fx.lib_first);
        EXPECT_EQ(info.status, SubmoduleStatus::uncommitted);
    }
    // Staged in the superproject: the index now matches the checkout but not HEAD.
    fx.super.git({"add", "deps/lib"});
    {
        const auto& info = only(list_submodules(fx.super.path().string()));
        EXPECT_EQ(test::git_submodule_status(fx.super).at("deps/lib").state, ' ');
        EXPECT_EQ(info.head_oid, fx.lib_first);
        EXPECT_EQ(info.index_oid, newer);
        EXPECT_EQ(info.status, SubmoduleStatus::needs_update);
    }
}

TEST(SubmoduleList, SuperprojectThatMovedOnLeavesAnOutOfDateCheckout) {
    SubmoduleRepos fx;
    GitRepo clone = fx.clone_super("clone");
    clone.git({"submodule", "update", "--init", "-q"});
    // Upstream records a newer submodule commit; the clone pulls it without updating the
    // submodule, so its checkout is out of date.
    std::string newer = fx.lib.commit_file("a.txt", "two\n", "lib two");
    fx.sub_git({"pull", "-q", "origin", "main"});
    fx.super.git({"commit", "-q", "-am", "bump lib"});
    clone.git({"pull", "-q", "--no-recurse-submodules", "origin", "main"});

    const auto& info = only(list_submodules(clone.path().string()));
    auto git_view = test::git_submodule_status(clone).at("deps/lib");
    EXPECT_EQ(git_view.state, '+');
    EXPECT_EQ(info.working_oid, git_view.oid);
    EXPECT_EQ(info.working_oid, fx.lib_first);
    EXPECT_EQ(info.head_oid, newer);
    EXPECT_EQ(info.status, SubmoduleStatus::uncommitted);
}

TEST(SubmoduleList, ChangesInsideTheSubmoduleAreModifiedBeforeUntracked) {
    SubmoduleRepos fx;
    test::write_file(fx.sub_dir() / "new.txt", "untracked\n");
    EXPECT_EQ(only(list_submodules(fx.super.path().string())).status, SubmoduleStatus::untracked);
    EXPECT_NE(trim_line(fx.super.git({"status", "--porcelain"})).find("deps/lib"), std::string::npos);

    test::write_file(fx.sub_dir() / "a.txt", "edited\n");
    EXPECT_EQ(only(list_submodules(fx.super.path().string())).status, SubmoduleStatus::modified);
    // git agrees that the checkout itself is still the recorded commit.
    EXPECT_EQ(test::git_submodule_status(fx.super).at("deps/lib").state, ' ');
}

TEST(SubmoduleList, AddedButNotCommittedIsRecordedOnlyInTheIndex) {
    SubmoduleRepos fx;
    TempDir other_dir;
    GitRepo other(other_dir.path() / "other");
    std::string other_head = other.commit_file("b", "b\n", "other");
    fx.super.git({"submodule", "add", "-q", other.path().string(), "deps/other"});

    auto list = list_submodules(fx.super.path().string());
    ASSERT_EQ(list.size(), 2u);  // sorted by name
    EXPECT_EQ(list[0].name, "deps/lib");
    const auto& added = list[1];
    EXPECT_EQ(added.name, "deps/other");
    EXPECT_EQ(added.head_oid, std::nullopt);
    EXPECT_EQ(added.index_oid, other_head);
    EXPECT_TRUE(added.initialized);
    EXPECT_EQ(added.status, SubmoduleStatus::needs_update);
}

TEST(SubmoduleList, UrlLosesItsCredentialsAndAnEmptyBranchIsNone) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    std::string commit = repo.commit_file("a", "a\n", "one");
    repo.write(".gitmodules",
               "[submodule \"ext\"]\n\tpath = ext\n\turl = https://user:secret@example.com/ext.git\n\tbranch = \n");
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",ext"});
    repo.git({"add", ".gitmodules"});
    repo.git({"commit", "-q", "-m", "gitlink"});

    const auto& info = only(list_submodules(repo.path().string()));
    EXPECT_EQ(info.url, "https://example.com/ext.git");
    EXPECT_EQ(info.branch, std::nullopt);
    EXPECT_EQ(info.head_oid, commit);
    EXPECT_FALSE(info.has_workdir);
    EXPECT_EQ(records::to_json(info).find("secret"), std::string::npos);
}

TEST(SubmoduleStatusWord, FirstMatchingRuleWins) {
    const struct {
        bool read;
        std::uint32_t bits;
        bool initialized, has_workdir;
        SubmoduleStatus want;
    } cases[] = {
        {false, 0, true, true, SubmoduleStatus::needs_init},
        {true, 0, false, false, SubmoduleStatus::needs_init},
        {true, 0x80 | 0x1000, true, true, SubmoduleStatus::needs_init},
        {true, 0x800 | 0x2000 | 0x400, true, true, SubmoduleStatus::modified},
        {true, 0x1000, true, true, SubmoduleStatus::modified},
        {true, 0x2000 | 0x400 | 0x40, true, true, SubmoduleStatus::untracked},
        {true, 0x400 | 0x10, true, true, SubmoduleStatus::uncommitted},
        {true, 0x20, true, true, SubmoduleStatus::needs_update},
        {true, 0x40, false, true, SubmoduleStatus::needs_update},
        {true, 0x0F, true, true, SubmoduleStatus::unchanged},  // only the "in HEAD/index/..." bits
        {true, 0x4000 | 0x10, true, true, SubmoduleStatus::needs_update},  // bits above the mask are dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(submodule_status_word(c.read, c.bits, c.initialized, c.has_workdir), c.want);
    }
}

// Whether a submodule lies within an operation's reach: in HEAD, the index, the work tree's
// .gitmodules or any commit it moves to. Built with plumbing, no submodule checked out.
TEST(SubmoduleReach, AnySubmoduleOrGitmodulesOnTheWayCounts) {
    const std::string gitlink = "160000,1111111111111111111111111111111111111111,";
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const GitRepo&)> prepare;  // the commits given
        bool none;
    } cases[] = {
        {"none anywhere, a branch given", [](const GitRepo& r) { return std::vector{trim_line(r.git({"rev-parse", "side"}))}; }, true},
        {"one on a branch not given", [&](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             r.git({"update-index", "--add", "--cacheinfo", gitlink + "lib"});
             r.git({"commit", "-qm", "lib"});
             r.git({"switch", "-q", "main"});
             return std::vector<std::string>{};
         }, true},
        {"one in HEAD", [&](const GitRepo& r) {
             r.git({"update-index", "--add", "--cacheinfo", gitlink + "deep/lib"});
             r.git({"commit", "-qm", "lib"});
             return std::vector<std::string>{};
         }, false},
        {"one staged alone", [&](const GitRepo& r) {
             r.git({"update-index", "--add", "--cacheinfo", gitlink + "lib"});
             return std::vector<std::string>{};
         }, false},
        {"one in HEAD whose removal is staged", [&](const GitRepo& r) {
             r.git({"update-index", "--add", "--cacheinfo", gitlink + "lib"});
             r.git({"commit", "-qm", "lib"});
             r.git({"update-index", "--force-remove", "lib"});
             return std::vector<std::string>{};
         }, false},
        {"one in a commit given", [&](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             r.git({"update-index", "--add", "--cacheinfo", gitlink + "lib"});
             r.git({"commit", "-qm", "lib"});
             r.git({"switch", "-q", "main"});
             return std::vector{trim_line(r.git({"rev-parse", "side~1"})), trim_line(r.git({"rev-parse", "side"}))};
         }, false},
        {"a .gitmodules in a commit given", [](const GitRepo& r) {
             r.git({"switch", "-q", "side"});
             r.commit_file(".gitmodules", "", "modules");
             r.git({"switch", "-q", "main"});
             return std::vector{trim_line(r.git({"rev-parse", "side"}))};
         }, false},
        {"a .gitmodules untracked in the work tree", [](const GitRepo& r) {
             r.write(".gitmodules", "");
             return std::vector{trim_line(r.git({"rev-parse", "side"}))};
         }, false},
        {"a name that is no full id", [](const GitRepo&) { return std::vector<std::string>{"side"}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GitRepo repo(dir.path() / "r");
        repo.commit_file("a", "a\n", "one");
        repo.git({"branch", "side"});
        repo.git({"switch", "-q", "side"});
        repo.commit_file("b", "b\n", "two");
        repo.git({"switch", "-q", "main"});
        const std::vector<std::string> commits = c.prepare(repo);
        EXPECT_EQ(no_submodule_in_reach(repo.path().string(), commits), c.none);
    }
    TempDir dir;
    GitRepo unborn(dir.path() / "u");
    EXPECT_FALSE(no_submodule_in_reach(unborn.path().string(), {}));
}

TEST(SubmoduleBranch, SetsAndRemovesTheKeyInTheRepositoryConfigOnly) {
    SubmoduleRepos fx;
    const std::string path = fx.super.path().string();
    EXPECT_EQ(only(list_submodules(path)).branch, std::nullopt);

    set_submodule_branch(path, "deps/lib", "release");
    EXPECT_EQ(trim_line(fx.super.git({"config", "--local", "--get", "submodule.deps/lib.branch"})), "release");
    EXPECT_EQ(only(list_submodules(path)).branch, "release");

    set_submodule_branch(path, "deps/lib", "   ");
    EXPECT_NE(fx.super.git_result({"config", "--local", "--get", "submodule.deps/lib.branch"}).exit_code, 0);
    EXPECT_EQ(only(list_submodules(path)).branch, std::nullopt);
    // Removing a key that is no longer there is no error.
    EXPECT_NO_THROW(set_submodule_branch(path, "deps/lib", ""));
}

TEST(SubmoduleBranch, RepositoryConfigTakesPrecedenceOverGitmodulesWhichIsLeftAlone) {
    SubmoduleRepos fx;
    const std::string path = fx.super.path().string();
    fx.super.git({"config", "-f", ".gitmodules", "submodule.deps/lib.branch", "dev"});
    const std::string gitmodules = test::read_file(fx.super.path() / ".gitmodules");
    EXPECT_EQ(only(list_submodules(path)).branch, "dev");

    set_submodule_branch(path, "deps/lib", "release");
    EXPECT_EQ(only(list_submodules(path)).branch, "release");
    EXPECT_EQ(test::read_file(fx.super.path() / ".gitmodules"), gitmodules);

    set_submodule_branch(path, "deps/lib", "");
    EXPECT_EQ(only(list_submodules(path)).branch, "dev");
    EXPECT_EQ(test::read_file(fx.super.path() / ".gitmodules"), gitmodules);
}

TEST(SubmoduleBranch, BlankNameIsRefusedBeforeTheRepositoryIsOpened) {
    try {
        set_submodule_branch("/nonexistent/repo", "  ", "main");
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        EXPECT_EQ(e.text(), "invalid argument: submodule name is empty");
    }
}

}  // namespace
}  // namespace qm::git
