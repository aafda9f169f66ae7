// Smaller shapes of repositories git makes, each against git: a nested repository staged as the
// changes list names it, a stash with a submodule added and not committed, a discard of a change
// only line-ending conversion made, staging's line endings beside CRs in the index, the versions of a submodule conflict, and the repositories
// in formats this program does not read (SHA-256 objects, reftable references).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/conflicts.hpp"
#include "git/diff.hpp"
#include "git/file_status.hpp"
#include "git/libgit2.hpp"
#include "git/staging.hpp"
#include "git/stash.hpp"
#include "git_env.hpp"
#include "git_porcelain.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;

TEST(NestedRepository, StagedAsTheListNamesItIsAGitlinkAndTheRestOfTheBatchGoesIn) {
    TempDir dir("qm-nested");
    GitRepo outer(dir.path() / "outer");
    outer.commit_file("readme.txt", "outer\n", "outer");
    GitRepo inner(outer.path() / "inner");
    const std::string inner_head = inner.commit_file("inner.txt", "inner\n", "inner");
    outer.write("other.txt", "other\n");
    const std::string path = outer.path().string();

    const FileStatusGroups groups = repo_file_statuses(path);
    std::vector<std::string> untracked;
    for (const auto& e : groups.untracked) untracked.push_back(e.path);
    EXPECT_EQ(untracked, (std::vector<std::string>{"inner/", "other.txt"}));
    stage_paths(path, untracked);
    // What `git add inner/ other.txt` stages: a link to the nested repository's commit.
    EXPECT_EQ(trimmed(outer.git({"ls-files", "--stage", "inner"})), "160000 " + inner_head + " 0\tinner");
    EXPECT_EQ(trimmed(outer.git({"ls-files", "other.txt"})), "other.txt");
    EXPECT_EQ(test::engine_status(path), test::porcelain_status(outer));
}

TEST(SubmoduleAdded, StashedAsGitStashesIt) {
    TempDir dir("qm-stash-submodule");
    GitRepo library(dir.path() / "library");
    library.commit_file("lib.txt", "lib\n", "lib");
    // Two alike repositories: one stashed by the program, one by git.
    std::vector<GitRepo> repos;
    for (const char* name : {"ours", "gits"}) {
        GitRepo& r = repos.emplace_back(dir.path() / name);
        r.commit_file("app.txt", "app\n", "app");
        r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path().string(), "lib"});
        r.write("app.txt", "edited\n");
    }
    auto_stash(repos[0].path().string(), std::string("with a submodule"), false);
    repos[1].git({"stash", "push", "-q", "-m", "with a submodule"});
    for (const GitRepo& r : repos) {
        SCOPED_TRACE(r.path().filename().string());
        EXPECT_EQ(trimmed(r.git({"stash", "list", "--format=%s"})), "On main: with a submodule");
    }
    EXPECT_EQ(test::porcelain_status(repos[0]), test::porcelain_status(repos[1]));
    EXPECT_EQ(repos[0].git({"stash", "show", "--name-status", "--include-untracked", "stash@{0}"}),
              repos[1].git({"stash", "show", "--name-status", "--include-untracked", "stash@{0}"}));
}

TEST(LineEndings, DiscardClearsAChangeOnlyTheConversionMade) {
    TempDir dir("qm-crlf");
    GitRepo repo(dir.path() / "repo");
    repo.git({"config", "core.autocrlf", "true"});
    repo.commit_file("f.txt", "a\nb\n", "lf");
    // The same text with the line endings a checkout writes here: git takes the file for changed
    // by its size alone, and `git checkout --` writes it again.
    repo.write("f.txt", "a\r\nb\r\n");
    ASSERT_EQ(repo.git({"status", "--porcelain"}), " M f.txt\n");
    EXPECT_EQ(test::engine_status(repo.path().string()), test::porcelain_status(repo));
    discard_paths(repo.path().string(), {"f.txt"});
    EXPECT_EQ(trimmed(repo.git({"status", "--porcelain"})), "");
    EXPECT_TRUE(test::engine_status(repo.path().string()).empty());
    EXPECT_EQ(test::read_file(repo.path() / "f.txt"), "a\r\nb\r\n");
}

// Under core.autocrlf or `text=auto` git's add leaves a file's CRs alone only where the index's
// blob of the path is text holding a CRLF (lone CRs or a blob reading as binary do not count),
// and collapses every ident keyword all the same. Each row staged by the program and by `git add`
// on an identical copy.
TEST(LineEndings, StagingTurnsOrKeepsCrsAsGitsAddDecidesByTheIndex) {
    struct Row {
        const char* name;
        const char* attributes;  // info/attributes, written after the first commit
        const char* autocrlf;
        std::string indexed;
        std::string edited;
    };
    const std::vector<Row> rows = {
        {"lone CRs in the index", "", "true", "a\rb\n", "a\r\nb\r\n"},
        {"a binary blob with CRLFs in the index", "", "true", std::string("a\r\n\0", 4), "a\r\nb\r\n"},
        {"CRLF text in the index", "", "true", "a\r\nb\r\n", "a\r\nb\r\nc\r\n"},
        {"an ident keyword beside CRLF text", "f.txt ident", "true", "$Id$\r\nb\r\n", "$Id$\r\nb\r\nc\r\n"},
        {"two keywords under text=auto",
         "f.txt ident text=auto",
         "false",
         "$Id$\r\nb\r\n",
         "$Id: one $\r\nb\r\n$Id: two $\r\n"},
        {"a keyword broken by a line under text=auto",
         "f.txt ident text=auto eol=lf",
         "false",
         "$Id$\r\nb\r\n",
         "$Id: one\r\n $\r\n$Id:$ $Idx$ $Id: x $"},
        {"an ident keyword under text, which always converts", "f.txt ident text", "false", "$Id$\r\nb\r\n",
         "$Id: x $\r\nb\r\n"},
        {"an ident keyword and lone CRs in the index", "f.txt ident", "input", "$Id$\rb\n", "$Id: y $\r\nb\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir("qm-crlf-index");
        std::vector<GitRepo> repos;
        repos.reserve(2);
        for (const char* name : {"ours", "git"}) {
            GitRepo& repo = repos.emplace_back(dir.path() / name);
            repo.commit_file("f.txt", row.indexed, "first");
            if (*row.attributes) repo.write(".git/info/attributes", std::string(row.attributes) + "\n");
            repo.git({"config", "core.autocrlf", row.autocrlf});
            repo.write("f.txt", row.edited);
        }
        stage_paths(repos[0].path().string(), {"f.txt"});
        repos[1].git({"add", "f.txt"});
        EXPECT_EQ(repos[0].git({"ls-files", "-s"}), repos[1].git({"ls-files", "-s"}));
        EXPECT_EQ(test::porcelain_status(repos[0]), test::porcelain_status(repos[1]));
    }
}

TEST(SubmoduleConflict, VersionsAreTheThreeCommits) {
    TempDir dir("qm-submodule-conflict");
    GitRepo library(dir.path() / "library");
    const std::string base = library.commit_file("lib.txt", "0\n", "base");
    library.git({"branch", "one"});
    library.git({"branch", "two"});
    library.git({"switch", "-q", "one"});
    const std::string one = library.commit_file("lib.txt", "1\n", "one");
    library.git({"switch", "-q", "two"});
    const std::string two = library.commit_file("lib.txt", "2\n", "two");
    GitRepo app(dir.path() / "app");
    app.commit_file("app.txt", "app\n", "app");
    app.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.path().string(), "lib"});
    app.git({"-C", "lib", "checkout", "-q", base});
    app.git({"add", "lib"});
    app.git({"commit", "-q", "-m", "lib at base"});
    app.git({"branch", "side"});
    app.git({"-C", "lib", "checkout", "-q", one});
    app.git({"commit", "-q", "-am", "lib at one"});
    app.git({"switch", "-q", "side"});
    app.git({"-C", "lib", "checkout", "-q", two});
    app.git({"commit", "-q", "-am", "lib at two"});
    app.git({"switch", "-q", "main"});
    ASSERT_NE(app.git_result({"merge", "-q", "side"}).exit_code, 0);

    const ConflictVersions versions = read_conflict_versions(app.path().string(), "lib");
    EXPECT_EQ(versions.base, "Subproject commit " + base + "\n");
    EXPECT_EQ(versions.ours, "Subproject commit " + one + "\n");
    EXPECT_EQ(versions.theirs, "Subproject commit " + two + "\n");
    const std::string checked_out = trimmed(app.git({"-C", "lib", "rev-parse", "HEAD"}));
    EXPECT_EQ(versions.working, "Subproject commit " + checked_out + "\n");
    EXPECT_FALSE(versions.binary);
}

TEST(OtherFormats, AreRefusedByName) {
    TempDir dir("qm-formats");
    auto refusal = [](const std::string& path) {
        try {
            (void)open_repo(path);
        } catch (const AppError& e) {
            return e.text();
        }
        return std::string("(opened)");
    };
    const fs::path sha256 = dir.path() / "sha256";
    ASSERT_EQ(test::run_command({"git", "init", "-q", "--object-format=sha256", sha256.string()}).exit_code, 0);
    EXPECT_EQ(refusal(sha256.string()), "git error: SHA-256 repositories are not supported yet");
    // What git 2.45 and later write for `init --ref-format=reftable`.
    GitRepo reftable(dir.path() / "reftable");
    reftable.git({"config", "core.repositoryformatversion", "1"});
    reftable.git({"config", "extensions.refStorage", "reftable"});
    EXPECT_NE(refusal(reftable.path().string()).find("reftable"), std::string::npos) << refusal(reftable.path().string());
}

TEST(MovedWorktree, IsReadWhereItsGitFileIs) {
    TempDir dir("qm-moved-worktree");
    GitRepo repo(dir.path() / "repo");
    repo.commit_file("kept.txt", "one\n", "one");
    repo.commit_file("gone.txt", "gone\n", "gone");
    repo.git({"worktree", "add", "-q", (dir.path() / "wt1").string()});
    fs::rename(dir.path() / "wt1", dir.path() / "wt1-moved");
    const GitRepo moved(dir.path() / "wt1-moved", GitRepo::Existing{});
    moved.write("kept.txt", "one\ntwo\n");
    fs::remove(moved.path() / "gone.txt");
    moved.write("new.txt", "new\n");
    moved.write("staged.txt", "staged\n");
    moved.git({"add", "staged.txt"});
    const std::string path = moved.path().string();

    EXPECT_EQ(test::engine_status(path), test::porcelain_status(moved));
    EXPECT_EQ(test::engine_status(path).size(), 4u);
    EXPECT_EQ(repo_file_diff(path, "kept.txt", false), " one\n+two\n");
    EXPECT_EQ(repo_file_diff(path, "staged.txt", true), "+staged\n");
    // The tree it was added as is not read in its place: a folder made there again stays apart.
    fs::create_directories(dir.path() / "wt1");
    EXPECT_EQ(test::engine_status(path), test::porcelain_status(moved));
}

}  // namespace
}  // namespace qm::git
