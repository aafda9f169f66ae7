// Sparse checkouts made by git (`sparse-checkout set`, cone and non-cone patterns): the files left
// out of the working tree are never shown as deleted, never staged as deletions, and stay in
// every commit, as with git's own status and `git add -A`.
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "git/changed_paths.hpp"
#include "git/diff.hpp"
#include "git/editor_repo.hpp"
#include "git/file_status.hpp"
#include "git/index_file.hpp"
#include "git/sparse_checkout.hpp"
#include "git/staging.hpp"
#include "git/status.hpp"
#include "git_env.hpp"
#include "git_porcelain.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;

std::string path_of(const GitRepo& repo) { return repo.path().string(); }

struct Patterns {
    const char* name;
    std::vector<std::string> set;  // the arguments after `sparse-checkout set`
};

class Sparse : public ::testing::TestWithParam<Patterns> {
protected:
    void SetUp() override {
        for (const char* dir : {"in", "out", "deep/out"})
            for (int i = 0; i < 3; ++i) repo_.write(fmt::format("{}/f{}.txt", dir, i), fmt::format("{} {}\n", dir, i));
        repo_.write("top.txt", "top\n");
        repo_.git({"add", "."});
        repo_.git({"commit", "-q", "-m", "all"});
        std::vector<std::string> args{"sparse-checkout", "set"};
        args.insert(args.end(), GetParam().set.begin(), GetParam().set.end());
        repo_.git(args);
        ASSERT_FALSE(fs::exists(repo_.path() / "out/f0.txt"));
        ASSERT_TRUE(fs::exists(repo_.path() / "in/f0.txt"));
        const bool sparse_index = std::find(args.begin(), args.end(), "--sparse-index") != args.end();
        ASSERT_EQ(test::read_file(repo_.path() / ".git/index").find("sdir") != std::string::npos, sparse_index);
    }

    std::string path() const { return repo_.path().string(); }
    std::set<std::string> committed() const {
        auto lines = split(trimmed(repo_.git({"ls-tree", "-r", "--name-only", "HEAD"})), '\n');
        return {lines.begin(), lines.end()};
    }

    TempDir dir_{"qm-sparse"};
    GitRepo repo_{dir_.path() / "repo"};
};

TEST_P(Sparse, LeftOutFilesAreNoDeletionsAndStayInEveryCommit) {
    const std::set<std::string> all = committed();
    Repository repo = open_repo(path());
    EXPECT_TRUE(sparse_checkout_on(repo.get()));

    // Clean: git shows nothing, and neither does the program.
    EXPECT_TRUE(test::porcelain_status(repo_).empty());
    EXPECT_EQ(test::engine_status(path()), test::porcelain_status(repo_));
    const RepoStatus status = repo_status_summary(path());
    EXPECT_EQ(status.dirty.unstaged, 0u);
    EXPECT_EQ(status.sparse_checkout, true);

    // Changes inside the sparse checkout, and a file made again outside it (git then compares it).
    repo_.write("in/f1.txt", "changed\n");
    repo_.write("in/new.txt", "new\n");
    fs::remove(repo_.path() / "in/f2.txt");
    repo_.write("out/f1.txt", "out 1, back and changed\n");
    EXPECT_EQ(test::engine_status(path()), test::porcelain_status(repo_));
    // The other readers of changed paths (the add-ons' list, the editor's file status) agree.
    const auto changed = working_tree_changed_paths(repo_.path());
    ASSERT_TRUE(changed);
    std::set<std::string> expected_changed;
    for (const auto& [p, xy] : test::porcelain_status(repo_)) expected_changed.insert(p);
    EXPECT_EQ(std::set<std::string>(changed->begin(), changed->end()), expected_changed);
    EXPECT_EQ(path_status_flags(path(), "out/f0.txt"), 0u);
    EXPECT_NE(path_status_flags(path(), "out/f1.txt"), 0u);

    // "Stage all" as the changes panel and the batch runner do it: what the list shows.
    const FileStatusGroups groups = repo_file_statuses(path());
    std::vector<std::string> paths;
    for (const auto* group : {&groups.unstaged, &groups.untracked})
        for (const auto& e : *group) paths.push_back(e.path);
    stage_paths(path(), paths);
    // And a left-out file named by hand: nothing to stage, no deletion.
    stage_paths(path(), {"out/f0.txt", "deep/out/f2.txt"});
    EXPECT_EQ(test::engine_status(path()), test::porcelain_status(repo_));
    repo_.git({"commit", "-q", "-m", "sparse work"});

    std::set<std::string> expected = all;
    expected.erase("in/f2.txt");
    expected.insert("in/new.txt");
    EXPECT_EQ(committed(), expected);
    EXPECT_EQ(trimmed(repo_.git({"show", "HEAD:out/f1.txt"})), "out 1, back and changed");
    EXPECT_EQ(trimmed(repo_.git({"show", "HEAD:out/f0.txt"})), "out 0");
}

// A linked worktree's sparse index names trees whose objects lie in the common folder.
TEST(SparseIndex, ALinkedWorktreesIndexReadsFromTheCommonObjects) {
    TempDir dir("qm-sparse-worktree");
    GitRepo repo(dir.path() / "repo");
    for (const char* file : {"in/a.txt", "out/b.txt", "out/deep/c.txt", "top.txt"}) repo.write(file, std::string(file) + "\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "all"});
    const fs::path linked = dir.path() / "linked";
    repo.git({"worktree", "add", "-q", linked.string()});
    const GitRepo worktree(linked, GitRepo::Existing{});
    worktree.git({"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
    ASSERT_NE(test::read_file(repo.path() / ".git/worktrees/linked/index").find("sdir"), std::string::npos);
    test::write_file(linked / "in/a.txt", "changed\n");
    test::write_file(linked / "in/new.txt", "new\n");
    const auto git = test::porcelain_status(worktree);
    EXPECT_EQ(git, (std::multimap<std::string, std::string>{{"in/a.txt", ".M"}, {"in/new.txt", "??"}}));
    EXPECT_EQ(test::engine_status(linked.string()), git);
}

// A file back outside the sparse set keeps its skip-worktree bit in the index file until a git
// command writes the index for some other reason (git clears the bit of such files as it reads
// the index): what the program shows must not hang on whether one did since.
TEST_P(Sparse, FileBackOutsideIsComparedWhileTheIndexStillMarksIt) {
    auto marked = [&](std::string_view file) {
        const auto listing = read_index_listing((repo_.path() / ".git/index").string());
        if (!listing) return false;
        for (std::size_t i = 0; i < listing->paths.size(); ++i)
            if (listing->paths[i] == file) return (listing->stats[i].extended & 0x4000) != 0;
        return false;
    };
    repo_.write("out/f0.txt", "OUT 0\n");                    // the same size
    // Git only looks into a file whose stat data differs from what the index recorded at
    // checkout; written in the same second on a reused inode it would take it as unchanged.
    fs::last_write_time(repo_.path() / "out/f0.txt", fs::last_write_time(repo_.path() / "out/f0.txt") - std::chrono::hours(1));
    repo_.write("out/f1.txt", "out 1, back and changed\n");  // another size
    repo_.write("out/f2.txt", "out 2\n");                    // back as it was
    ASSERT_TRUE(marked("out/f1.txt"));

    // Told to expect files outside its patterns, git looks away from them.
    repo_.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
    EXPECT_TRUE(test::porcelain_status(repo_).empty());
    EXPECT_TRUE(test::engine_status(path()).empty());
    EXPECT_EQ(path_status_flags(path(), "out/f1.txt"), 0u);
    repo_.git({"config", "--unset", "sparse.expectFilesOutsideOfPatterns"});
    ASSERT_TRUE(marked("out/f1.txt"));

    // Every reader first, while the index file still marks the files; git after them. None of
    // them writes the index: one that took the new stat data beside the old ids would hide the
    // change from git.
    const std::string index_before = test::read_file(repo_.path() / ".git/index");
    const auto engine = test::engine_status(path());
    const auto changed = working_tree_changed_paths(repo_.path());
    const unsigned flags = path_status_flags(path(), "out/f1.txt");
    const std::string diff = repo_file_diff(path(), "out/f1.txt", false, PathMatch::literal);
    const RepoStatus status = repo_status_summary(path());
    ASSERT_TRUE(marked("out/f1.txt"));
    EXPECT_EQ(test::read_file(repo_.path() / ".git/index"), index_before);
    const auto git = test::porcelain_status(repo_);
    EXPECT_EQ(git, (std::multimap<std::string, std::string>{{"out/f0.txt", ".M"}, {"out/f1.txt", ".M"}}));
    EXPECT_EQ(engine, git);
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, (std::vector<std::string>{"out/f0.txt", "out/f1.txt"}));
    EXPECT_NE(flags & GIT_STATUS_WT_MODIFIED, 0u);
    EXPECT_NE(diff.find("+out 1, back and changed"), std::string::npos) << diff;
    EXPECT_EQ(status.dirty.unstaged, 2u);

    // Staged from the list and committed, with the files left out still in the commit.
    const FileStatusGroups groups = repo_file_statuses(path());
    std::vector<std::string> paths;
    for (const auto& e : groups.unstaged) paths.push_back(e.path);
    stage_paths(path(), paths);
    EXPECT_EQ(test::engine_status(path()), test::porcelain_status(repo_));
    repo_.git({"commit", "-q", "-m", "outside"});
    EXPECT_EQ(trimmed(repo_.git({"show", "HEAD:out/f0.txt"})), "OUT 0");
    EXPECT_EQ(trimmed(repo_.git({"show", "HEAD:out/f1.txt"})), "out 1, back and changed");
    EXPECT_EQ(trimmed(repo_.git({"show", "HEAD:deep/out/f0.txt"})), "deep/out 0");
    EXPECT_TRUE(test::porcelain_status(repo_).empty());
}

INSTANTIATE_TEST_SUITE_P(GitPatterns, Sparse,
                         ::testing::Values(Patterns{"cone", {"--cone", "in"}},
                                           Patterns{"no_cone", {"--no-cone", "/*.txt", "/in/"}},
                                           // The left-out folders each one entry naming its tree.
                                           Patterns{"sparse_index", {"--cone", "--sparse-index", "in"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The patterns' answer for each index entry is git's: pattern files of several shapes (wildcards,
// "**", classes, negations, folder-only and anchored patterns, escapes, comments, a cone), set by
// git, whose `ls-files -t` tells which entries it left out.
TEST(SparsePatterns, EachEntryIsInsideOrOutsideAsGitDecides) {
    TempDir dir("qm-sparse-patterns");
    GitRepo repo(dir.path() / "repo");
    const std::vector<std::string> files = {
        "top.txt", "top1.txt", "topx.md", "README.md", "#lit", "a b", "docs/guide.md", "docs/keep/x.txt",
        "docs/keep/deep/y.c", "docs/other/z.md", "src/alpha.c", "src/beta.c", "src/delta.c", "src/sub/alpha.c",
        "src/x.tmp", "a/b", "a/x/b", "a/x/y/b", "a/x/y/c", "deep/one/deep/f", "one/deep/f", "x/deep", "Upper/F.TXT",
        "tmp/keep.tmp", "tmp/drop.txt"};
    for (const std::string& f : files) repo.write(f, f + "\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "all"});
    const std::vector<std::vector<std::string>> sets = {
        {"*.md"},
        {"/*", "!/*/", "/docs/", "!/docs/*/", "/docs/keep/"},  // a cone's own file, matched as patterns
        {"/*.txt", "/src/[a-c]*.c", "!/src/sub/"},
        {"/top?.txt", "\\#lit", "a\\ b", "/docs/keep/**"},
        {"a/**/b", "**/deep/", "!one/"},
        {"/*", "!*.tmp", "tmp/", "!/tmp/*.txt"},
        {"# a comment", "", "src/", "!src/*a*.c", "/[!a-t]*/"},
        {"/[[:upper:]]*/", "*.c"},
    };
    for (const auto& set : sets) {
        std::string text;
        for (const std::string& line : set) text += line + "\n";
        SCOPED_TRACE(text);
        test::write_file(repo.path() / ".git/info/sparse-checkout", text);
        repo.git({"config", "core.sparseCheckout", "true"});
        repo.git({"config", "core.sparseCheckoutCone", "false"});
        repo.git({"read-tree", "-mu", "HEAD"});
        std::map<std::string, bool> git, ours;
        const SparsePatterns patterns = SparsePatterns::parse(text, false);
        for (const std::string& line : split(trimmed(repo.git({"ls-files", "-t"})), '\n')) {
            const std::string file = line.substr(2);
            git[file] = line[0] != 'S';
            ours[file] = patterns.includes(file);
        }
        EXPECT_EQ(ours, git);
        const auto inside = std::count_if(git.begin(), git.end(), [](const auto& e) { return e.second; });
        EXPECT_GT(inside, 0);
        EXPECT_LT(inside, static_cast<long>(git.size()));
        Repository opened = open_repo(path_of(repo));
        const std::optional<SparsePatterns> read = SparsePatterns::of(opened.get());
        ASSERT_TRUE(read);
        for (const auto& [file, inside] : git) EXPECT_EQ(read->includes(file), inside) << file;
    }
}

// A partial clone fetches no blob of the files its sparse checkout leaves out: one made again
// there is compared by its hash, as git compares it, without the blob.
TEST(SparsePartialClone, FileBackOutsideIsComparedWithoutItsBlob) {
    TempDir dir("qm-sparse-partial");
    GitRepo source(dir.path() / "source");
    source.write("top.txt", "top\n");
    source.write("out/f.txt", "out\n");
    source.git({"add", "."});
    source.git({"commit", "-q", "-m", "all"});
    source.git({"config", "uploadpack.allowFilter", "true"});
    const fs::path to = dir.path() / "clone";
    const auto run = test::run_command(
        {"git", "clone", "-q", "--filter=blob:none", "--sparse", "file://" + source.path().string(), to.string()}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const GitRepo clone(to);
    ASSERT_FALSE(fs::exists(to / "out"));
    const std::string blob = trimmed(clone.git({"rev-parse", "HEAD:out/f.txt"}));
    auto missing = [&] { return clone.git({"rev-list", "--objects", "--missing=print", "HEAD"}).find("?" + blob) != std::string::npos; };
    ASSERT_TRUE(missing());

    clone.write("out/f.txt", "out, back and changed\n");
    EXPECT_EQ(test::engine_status(to.string()), (std::multimap<std::string, std::string>{{"out/f.txt", ".M"}}));
    EXPECT_EQ(test::engine_status(to.string()), test::porcelain_status(clone));
    EXPECT_TRUE(missing());
}

// A skip-worktree bit set by hand, without a sparse checkout: git looks away from the working
// file whether it is there or not.
TEST(SkipWorktree, SetByHandHidesTheWorkingFile) {
    TempDir dir("qm-skip-worktree");
    GitRepo repo(dir.path() / "repo");
    repo.commit_file("kept.txt", "kept\n", "one");
    repo.commit_file("local.txt", "local\n", "two");
    repo.git({"update-index", "--skip-worktree", "kept.txt", "local.txt"});
    repo.write("local.txt", "my own settings\n");
    fs::remove(repo.path() / "kept.txt");
    EXPECT_TRUE(test::porcelain_status(repo).empty());
    EXPECT_TRUE(test::engine_status(repo.path().string()).empty());
    EXPECT_EQ(repo_status_summary(repo.path().string()).sparse_checkout, std::nullopt);
    stage_paths(repo.path().string(), {"kept.txt"});
    EXPECT_EQ(trimmed(repo.git({"ls-files", "kept.txt"})), "kept.txt");
}

}  // namespace
}  // namespace qm::git
