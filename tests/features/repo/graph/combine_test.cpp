// Combine previews checked against git's own counts and trial merge, on a repository git made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "features/repo/graph/combine.hpp"
#include "core/error/app_error.hpp"
#include "graph_fixture.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;
using test::TempEnv;

// main and branches that each diverge from "base" in one way:
//   ahead   main plus two commits          rename  mv.txt -> theirs.txt (main: -> ours.txt)
//   clean   a new file only                clash   the line main changed, differently
//   delmod  del.txt deleted (main edits it) multi   clash and delmod together
class CombineRepo {
public:
    CombineRepo() : repo_(dir_.path() / "work") {
        repo_.write("same.txt", "l1\nl2\nl3\n");
        repo_.write("del.txt", "keep\n");
        std::string lines;
        for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + " of a file that moves\n";
        repo_.write("mv.txt", lines);
        repo_.git({"add", "."});
        repo_.git({"commit", "-q", "-m", "base"});
        for (const char* b : {"clean", "clash", "delmod", "rename", "multi"}) repo_.git({"branch", b});

        repo_.git({"mv", "mv.txt", "ours.txt"});
        repo_.write("del.txt", "keep\nedited on main\n");
        repo_.write("same.txt", "l1\nMAIN\nl3\n");
        repo_.git({"commit", "-q", "-am", "main"});
        repo_.git({"branch", "ahead"});
        on("ahead", [&] {
            repo_.commit_file("ahead1.txt", "1\n", "ahead one");
            repo_.commit_file("ahead2.txt", "2\n", "ahead two");
        });
        on("clean", [&] { repo_.commit_file("clean.txt", "new\n", "clean"); });
        on("clash", [&] { repo_.commit_file("same.txt", "l1\nCLASH\nl3\n", "clash"); });
        on("delmod", [&] {
            repo_.git({"rm", "-q", "del.txt"});
            repo_.git({"commit", "-q", "-m", "delete"});
        });
        on("rename", [&] {
            repo_.git({"mv", "mv.txt", "theirs.txt"});
            repo_.git({"commit", "-q", "-m", "rename"});
        });
        on("multi", [&] {
            repo_.git({"rm", "-q", "del.txt"});
            repo_.commit_file("same.txt", "l1\nMULTI\nl3\n", "multi");
        });
        repo_.git({"tag", "-a", "-m", "annotated", "v-ahead", "ahead"});
    }
    const GitRepo& repo() const { return repo_; }
    std::string path() const { return repo_.path().string(); }

private:
    template <class F>
    void on(const std::string& branch, F change) {
        repo_.git({"checkout", "-q", branch});
        change();
        repo_.git({"checkout", "-q", "main"});
    }
    TempEnv env_;
    TempDir dir_{"qm-combine"};
    GitRepo repo_;
};

// What git says: the two counts and the paths its trial merge leaves conflicted.
struct GitView {
    std::uint32_t outgoing = 0, incoming = 0;
    std::set<std::string> conflicts;
};

GitView git_view(const GitRepo& repo, const std::string& source) {
    GitView v;
    std::istringstream counts(repo.git({"rev-list", "--left-right", "--count", "HEAD..." + source}));
    counts >> v.outgoing >> v.incoming;
    auto merge = repo.git_result({"merge-tree", "--write-tree", "--name-only", "--no-messages", "HEAD", source});
    EXPECT_LE(merge.exit_code, 1) << merge.err;
    auto lines = test::split_lines(merge.out);
    if (!lines.empty()) lines.erase(lines.begin());  // the merged tree
    v.conflicts = {lines.begin(), lines.end()};
    EXPECT_EQ(merge.exit_code == 1, !v.conflicts.empty());
    return v;
}

// Everything a preview must leave as it was: HEAD, every reference, the index file, every file of
// the working tree, and no merge in progress.
std::string snapshot(const GitRepo& repo) {
    std::string s = test::read_file(repo.path() / ".git/HEAD") + repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}) +
                    test::read_file(repo.path() / ".git/index");
    for (const auto& e : fs::recursive_directory_iterator(repo.path())) {
        if (e.path().filename() == ".git") continue;
        auto rel = fs::relative(e.path(), repo.path()).string();
        if (rel.starts_with(".git/")) continue;
        s += "\n" + rel + ":" + (e.is_regular_file() ? test::read_file(e.path()) : std::string("dir"));
    }
    s += fs::exists(repo.path() / ".git/MERGE_HEAD") ? "merging" : "";
    return s;
}

TEST(CombinePreview, MatchesGitsCountsAndTrialMergeAndChangesNothing) {
    CombineRepo fx;
    // A dirty working tree and index that a careless merge would disturb.
    fx.repo().write("same.txt", "l1\nunstaged\nl3\n");
    fx.repo().write("staged.txt", "staged\n");
    fx.repo().git({"add", "staged.txt"});
    const std::string before = snapshot(fx.repo());

    const struct {
        std::string source;
        std::vector<std::string> conflicts;
    } cases[] = {
        {"HEAD", {}},
        {"main", {}},
        {"main~1", {}},          // strictly behind
        {"ahead", {}},           // strictly ahead
        {"v-ahead", {}},         // an annotated tag, peeled to its commit
        {"ahead~1", {}},
        {"clean", {}},           // diverged, different files
        {"clash", {"same.txt"}},
        {"delmod", {"del.txt"}},
        {"multi", {"del.txt", "same.txt"}},
        // Moved to two different paths: the library gives one conflict entry per path, as git does.
        {"rename", {"mv.txt", "ours.txt", "theirs.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CombinePreview p = build_combine_preview(fx.path(), c.source);
        GitView git = git_view(fx.repo(), c.source);
        EXPECT_EQ(p.source, c.source);
        EXPECT_EQ(p.outgoing, git.outgoing);
        EXPECT_EQ(p.incoming, git.incoming);
        EXPECT_EQ(p.up_to_date, git.incoming == 0);
        EXPECT_EQ(p.fast_forward, git.outgoing == 0 && git.incoming != 0);
        EXPECT_EQ(p.conflicts, c.conflicts);
        if (p.incoming > 0 && p.outgoing > 0) {
            EXPECT_EQ(std::set<std::string>(p.conflicts.begin(), p.conflicts.end()), git.conflicts);
        }
        EXPECT_EQ(snapshot(fx.repo()), before);
    }

    // The edge cases by name: up to date, fast-forward, behind.
    EXPECT_EQ(build_combine_preview(fx.path(), "ahead"), (CombinePreview{"ahead", 2, 0, false, true, {}}));
    EXPECT_EQ(build_combine_preview(fx.path(), "main~1"), (CombinePreview{"main~1", 0, 1, true, false, {}}));
    EXPECT_EQ(build_combine_preview(fx.path(), "HEAD"), (CombinePreview{"HEAD", 0, 0, true, false, {}}));
}

TEST(CombinePreview, FailsAsGitErrorsWhenARevisionCannotBeResolved) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.commit_file("a", "1", "one");
    GitRepo empty(dir.path() / "empty");
    const struct {
        std::string path, source;
        ErrorKind kind;
    } cases[] = {
        {repo.path().string(), "no-such-branch", ErrorKind::Git},
        {repo.path().string(), "HEAD~5", ErrorKind::Git},
        {repo.path().string(), "HEAD^{tree}", ErrorKind::Git},  // names an object that is no commit
        {empty.path().string(), "HEAD", ErrorKind::Git},        // unborn HEAD
        {empty.path().string(), "main", ErrorKind::Git},
        {(dir.path() / "missing").string(), "HEAD", ErrorKind::RepoNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.source);
        try {
            build_combine_preview(c.path, c.source);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.text();
        }
    }
}

}  // namespace
}  // namespace qm::repo
