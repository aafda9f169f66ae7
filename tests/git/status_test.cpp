/*
 * Builds real repositories with the git command line in a temporary folder, summarises them with
 * repo_status_summary and compares the answer with what git reports for the same tree. Most tests
 * set up a state through GitRepo, take the summary and let expect_matches_git ask `git status` for
 * its view, then check literal values too, so that two answers that agree but are both wrong still
 * fail. The comparison reads the repository live, so it has to come before the next change to the
 * tree. Where git's own output is no fit yardstick, the tests use the counts of a direct libgit2
 * walk or literal values alone. The last test needs no repository and checks how a name is taken
 * from a path.
 */
#include "git/status.hpp"

#include <malloc.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "git/libgit2.hpp"
#include "git/status_walk.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;
using test::trimmed;

// What `git status --porcelain=v2 --branch` says, in the summary's terms.
struct GitView {
    std::optional<std::string> branch;
    bool detached = false;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0, behind = 0;
    // The literals in the tests fill DirtyCounts in the order staged, unstaged, untracked,
    // conflicted.
    DirtyCounts dirty;
};

// Parses the porcelain text line by line, choosing by each line's prefix. Fields whose line does
// not appear keep their defaults: no upstream, and zero for the counts.
GitView git_view(const GitRepo& repo) {
    GitView v;
    std::string text = repo.git({"status", "--porcelain=v2", "--branch"});
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl - start);
        // Git ends each line with a newline, and the loop depends on it: start moves just past it
        // and equals text.size() after the last line.
        start = nl + 1;
        if (line.starts_with("# branch.head ")) {
            // The prefix is 14 characters long, its trailing space included, so the rest is the
            // bare branch name.
            std::string head = line.substr(14);
            v.detached = head == "(detached)";
            // Git prints "(detached)" where the summary says "HEAD", so the word is translated
            // here and the flag carries the difference.
            v.branch = v.detached ? "HEAD" : head;
        } else if (line.starts_with("# branch.upstream ")) {
            v.upstream = line.substr(18);
        } else if (line.starts_with("# branch.ab ")) {
            // For "+2 -1" this stores 2 and 1: the signs are literal text in the format, so both
            // numbers read as unsigned. Without such a line both stay 0.
            std::sscanf(line.c_str(), "# branch.ab +%u -%u", &v.ahead, &v.behind);
        } else if (line.starts_with("1 ") || line.starts_with("2 ")) {
            // After the "1 " or "2 " come two state letters, index first and working tree second,
            // with a dot for no change. "1 MM" therefore adds one to both counts, "1 .M" only to
            // unstaged, and a staged rename "2 R." only to staged.
            if (line[2] != '.') ++v.dirty.staged;
            if (line[3] != '.') ++v.dirty.unstaged;
        } else if (line.starts_with("u ")) {
            // An unmerged path has one line whatever its two letters are, so it counts once and
            // adds nothing to staged or unstaged.
            ++v.dirty.conflicted;
        } else if (line.starts_with("? ")) {
            // By default git prints an untracked folder as a single line, so its files are not
            // counted one by one.
            ++v.dirty.untracked;
        }
    }
    return v;
}

// Uses EXPECT throughout, so one run shows each field that differs. Callers take the summary
// first, so it has read the index before `git status` gets a chance to refresh it.
void expect_matches_git(const RepoStatus& s, const GitRepo& repo) {
    GitView v = git_view(repo);
    EXPECT_EQ(s.branch, v.branch);
    EXPECT_EQ(s.detached, v.detached);
    EXPECT_EQ(s.upstream, v.upstream);
    EXPECT_EQ(s.ahead, v.ahead);
    EXPECT_EQ(s.behind, v.behind);
    EXPECT_EQ(s.dirty, v.dirty);
}

// The last commit as `git log` sees it.
CommitInfo git_head_commit(const GitRepo& repo) {
    // One field per line: hash, subject, author name, author email, committer time in seconds, and
    // the parents on a single line.
    std::string text = repo.git({"log", "-1", "--format=%H%n%s%n%an%n%ae%n%ct%n%P"});
    std::vector<std::string> f;
    size_t start = 0;
    // A root commit has an empty parents line, but its newline is still there, so f gets a sixth,
    // empty entry and f[5] stays valid below.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        f.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // The short hash is the first 8 characters of the full one, cut here rather than asked of git,
    // whose own abbreviation can vary in length.
    CommitInfo c{f[0], f[0].substr(0, 8), f[1], f[2], f[3], std::stoll(f[4]), {}};
    // Splits the parents at the spaces. After the last hash e is the text's size, so p = e + 1
    // goes past the end and the loop stops; with no parents it doesn't start.
    for (size_t p = 0, e; p < f[5].size(); p = e + 1) {
        e = f[5].find(' ', p);
        if (e == std::string::npos) e = f[5].size();
        c.parents.push_back(f[5].substr(p, e - p));
    }
    return c;
}

// Whole seconds, to compare with last_fetched. The check is an EXPECT because ASSERT can't be used
// in a function that returns a value; if stat fails, the zeroed struct yields 0.
std::int64_t mtime(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim.tv_sec;
}

class Status : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each one gets its own folder and the
    // repository names need to be unique only within a test.
    TempDir dir_{"qm-status"};
};

TEST_F(Status, BusyWorkingTreeMatchesGit) {
    GitRepo repo(dir_.path() / "work");
    repo.commit_file(".gitignore", "*.log\n", "ignore logs");
    repo.commit_file("moved.txt", "a line long enough for rename detection\nand another one\n", "base");
    repo.commit_file("edit.txt", "one\n", "Subject line\nwrapped\n\nBody text");
    repo.commit_file("gone.txt", "x\n", "third");
    // Upstream: a bare copy, fetched, then one commit only the upstream has.
    test::run_command({"git", "clone", "-q", "--bare", repo.path().string(), (dir_.path() / "origin.git").string()});
    repo.git({"remote", "add", "origin", (dir_.path() / "origin.git").string()});
    // Creates origin/main, which `branch -u` needs to exist, and writes the FETCH_HEAD whose time
    // is checked at the end.
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-u", "origin/main"});
    // commit-tree makes a commit on top of HEAD without moving any branch. Pointing origin/main at
    // it puts the upstream one commit ahead, and the two commits made on main below then give
    // ahead 2, behind 1.
    std::string side = trimmed(repo.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "upstream only"}));
    repo.git({"update-ref", "refs/remotes/origin/main", side});
    repo.commit_file("ahead1.txt", "1\n", "ahead one");
    repo.commit_file("ahead2.txt", "2\n", "ahead two");
    // Two stashes.
    for (const char* text : {"s1\n", "s2\n"}) {
        repo.write("edit.txt", text);
        // Stashing puts edit.txt back to its committed text, so the loop leaves two stash entries
        // and no change in the working tree.
        repo.git({"stash", "-q"});
    }
    // Working changes: staged new, staged then edited again, unstaged deletion, staged rename,
    // an untracked folder of three files, an untracked file, an ignored file.
    repo.write("new.txt", "new\n");
    repo.git({"add", "new.txt"});
    repo.write("edit.txt", "staged\n");
    repo.git({"add", "edit.txt"});
    // The index now differs from HEAD and the file differs from the index, so this one path counts
    // as staged and as unstaged.
    repo.write("edit.txt", "edited again\n");
    fs::remove(repo.path() / "gone.txt");
    repo.git({"mv", "moved.txt", "renamed.txt"});
    for (const char* f : {"a", "b", "c"}) repo.write(std::string("loose/") + f, "x\n");
    repo.write("stray.txt", "stray\n");
    repo.write("build.log", "ignored\n");

    RepoStatus s = repo_status_summary(repo.path().string());
    expect_matches_git(s, repo);
    EXPECT_EQ(s.path, repo.path().string());
    EXPECT_EQ(s.name, "work");
    EXPECT_EQ(s.branch, "main");
    EXPECT_FALSE(s.detached);
    EXPECT_EQ(s.upstream, "origin/main");
    EXPECT_EQ(s.ahead, 2u);
    EXPECT_EQ(s.behind, 1u);
    // staged: new, edit, rename; unstaged: edit, gone; untracked: loose/, stray.txt.
    EXPECT_EQ(s.dirty, (DirtyCounts{3, 2, 2, 0}));
    EXPECT_EQ(s.stashes, 2u);
    // Has to be an ASSERT: the next check dereferences the optional.
    ASSERT_TRUE(s.last_commit);
    EXPECT_EQ(*s.last_commit, git_head_commit(repo));
    EXPECT_EQ(s.last_fetched, mtime(repo.path() / ".git/FETCH_HEAD"));
}

TEST_F(Status, ConflictedEntriesCount) {
    GitRepo repo(dir_.path() / "conflict");
    repo.commit_file("f.txt", "base\n", "base");
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("f.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("f.txt", "ours\n", "ours");
    // The merge has to stop with a conflict, or there would be no unmerged entry to count. Both
    // branches changed the same single line of f.txt, which git can't combine.
    EXPECT_NE(repo.git_result({"merge", "other"}).exit_code, 0);

    RepoStatus s = repo_status_summary(repo.path().string());
    expect_matches_git(s, repo);
    EXPECT_EQ(s.dirty, (DirtyCounts{0, 0, 0, 1}));
    EXPECT_EQ(s.upstream, std::nullopt);
    // Nothing was fetched here, so there is no FETCH_HEAD and the time is absent rather than zero.
    EXPECT_EQ(s.last_fetched, std::nullopt);
}

TEST_F(Status, DetachedHead) {
    GitRepo repo(dir_.path() / "detached");
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
    // HEAD goes back to "first" while main stays at "second", so the last commit must come from
    // HEAD and not from the branch.
    repo.git({"checkout", "-q", "--detach", "HEAD~1"});

    RepoStatus s = repo_status_summary(repo.path().string());
    expect_matches_git(s, repo);
    EXPECT_EQ(s.branch, "HEAD");
    EXPECT_TRUE(s.detached);
    EXPECT_EQ(s.upstream, std::nullopt);
    ASSERT_TRUE(s.last_commit);
    EXPECT_EQ(*s.last_commit, git_head_commit(repo));
    EXPECT_EQ(s.last_commit->summary, "first");
}

TEST_F(Status, UnbornBranch) {
    fs::create_directories(dir_.path() / "fresh");
    test::run_command({"git", "init", "-q", "-b", "trunk"}, dir_.path() / "fresh");
    GitRepo repo(dir_.path() / "fresh");  // re-init keeps the branch; sets the identity
    repo.write("first.txt", "x\n");
    repo.git({"add", "first.txt"});

    RepoStatus s = repo_status_summary(repo.path().string());
    expect_matches_git(s, repo);
    // HEAD names a branch that has no commit yet, so the name has to be read without resolving it
    // to one.
    EXPECT_EQ(s.branch, "trunk");
    EXPECT_FALSE(s.detached);
    EXPECT_EQ(s.last_commit, std::nullopt);
    EXPECT_EQ(s.upstream, std::nullopt);
    // With no commit to compare against, the added file counts as new in the index.
    EXPECT_EQ(s.dirty, (DirtyCounts{1, 0, 0, 0}));
    EXPECT_EQ(s.stashes, 0u);
    EXPECT_EQ(s.last_fetched, std::nullopt);
    // An absent commit is written as a JSON null.
    EXPECT_EQ(records::to_json(s.last_commit), "null");
}

// A submodule's folder counts as git counts it: unchanged as committed or not checked out, one
// unstaged change for another commit checked out or changed, staged or untracked files inside,
// unless its setting in .gitmodules leaves those out; a deletion when its folder is gone.
TEST_F(Status, SubmoduleStatesCountAsGitCountsThem) {
    struct State {
        const char* name;
        // Receives the outer repository and the submodule's checkout, and brings about the state
        // before the summary is taken.
        std::function<void(const GitRepo& repo, const GitRepo& inner)> change;
        std::uint32_t unstaged;
    };
    const std::vector<State> states = {
        {"as committed", [](const GitRepo&, const GitRepo&) {}, 0},
        {"another commit checked out", [](const GitRepo&, const GitRepo& inner) { inner.git({"checkout", "-q", "HEAD~1"}); }, 1},
        {"an edited file", [](const GitRepo&, const GitRepo& inner) { inner.write("inside.txt", "edited\n"); }, 1},
        {"a staged file",
         [](const GitRepo&, const GitRepo& inner) {
             inner.write("staged.txt", "s\n");
             // Staged inside the submodule, yet unstaged for the outer repository: the outer index
             // records only a commit for that folder, and this change hasn't altered that record.
             inner.git({"add", "staged.txt"});
         },
         1},
        {"an untracked file", [](const GitRepo&, const GitRepo& inner) { inner.write("stray.txt", "s\n"); }, 1},
        {"an untracked file left out by its setting",
         [](const GitRepo& repo, const GitRepo& inner) {
             inner.write("stray.txt", "s\n");
             repo.git({"config", "-f", ".gitmodules", "submodule.mods/inner.ignore", "untracked"});
             // Commits the edited .gitmodules as well, or the file itself would show up as a
             // change and the expected 0 would not hold.
             repo.git({"commit", "-q", "-m", "leave out", ".gitmodules"});
         },
         0},
        {"an edited file and another commit, all left out",
         [](const GitRepo& repo, const GitRepo& inner) {
             inner.write("inside.txt", "edited\n");
             // The edit to inside.txt survives the checkout because the file is the same in both
             // commits; the second one only adds second.txt. Both kinds of change are thus present
             // together.
             inner.git({"checkout", "-q", "--detach", "HEAD~1"});
             repo.git({"config", "-f", ".gitmodules", "submodule.mods/inner.ignore", "all"});
             repo.git({"commit", "-q", "-m", "leave out", ".gitmodules"});
         },
         0},
        {"not checked out", [](const GitRepo& repo, const GitRepo&) { repo.git({"submodule", "--quiet", "deinit", "-f", "mods/inner"}); }, 0},
        {"its folder gone",
         [](const GitRepo& repo, const GitRepo&) {
             // deinit empties the folder but leaves it in place, which counts as no change. Only
             // removing the folder itself, on the next line, turns the entry into a deletion.
             repo.git({"submodule", "--quiet", "deinit", "-f", "mods/inner"});
             fs::remove_all(repo.path() / "mods/inner");
         },
         1},
    };
    GitRepo source(dir_.path() / "inner-source");
    source.commit_file("inside.txt", "inside\n", "inside");
    // A second commit is needed so that HEAD~1 exists inside the submodule.
    source.commit_file("second.txt", "second\n", "second");
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        // Each state gets a repository of its own, so no change carries over into the next one.
        GitRepo repo(dir_.path() / (std::string("super-") + state.name));
        repo.commit_file("top.txt", "top\n", "top");
        // Git by default refuses to clone a submodule over the file protocol, so it is allowed for
        // this one command.
        repo.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", source.path().string(), "mods/inner"});
        repo.git({"commit", "-q", "-m", "a submodule"});
        state.change(repo, GitRepo(repo.path() / "mods/inner"));
        RepoStatus s = repo_status_summary(repo.path().string());
        expect_matches_git(s, repo);
        EXPECT_EQ(s.dirty, (DirtyCounts{0, state.unstaged, 0, 0}));
    }
}

// The counts of one libgit2 status walk over index and working tree together, with the options
// the summary uses: what the summary must add up to whichever way it walks.
DirtyCounts one_walk_counts(const GitRepo& repo) {
    // Declared before the list, so it is destroyed after the list that was built from it.
    Repository handle = open_repo(repo.path().string());
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Without the flag for recursing into untracked folders, a folder that is untracked as a whole
    // is one entry, as in git's default output. Renames are paired on both sides, so a moved file
    // is one entry and not a deletion plus an addition.
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                 GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    StatusList list;
    check(git_status_list_new(out(list), handle.get(), &opts));
    DirtyCounts d;
    for (size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
        unsigned st = git_status_byindex(list.get(), i)->status;
        // The status is a set of bits, and comparing with 0 makes each group add at most one per
        // entry. An entry both renamed and modified in the index adds 1 to staged; one modified in
        // index and working tree adds 1 to staged and 1 to unstaged.
        d.staged += (st & (GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                           GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE)) != 0;
        d.unstaged += (st & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE |
                             GIT_STATUS_WT_RENAMED)) != 0;
        d.untracked += (st & GIT_STATUS_WT_NEW) != 0;
        d.conflicted += (st & GIT_STATUS_CONFLICTED) != 0;
    }
    return d;
}

// Working trees whose entries carry changes on both sides at once (index and working tree,
// conflicts that show on both, renames on either side), where counting the two sides apart
// could count an entry twice or lose one.
TEST_F(Status, CountsEqualOneWalkOverBothSides) {
    // Has to be declared before the cases and outlive them, since their lambdas capture it by
    // reference.
    const std::string body = "a line long enough for rename detection\nand another one\nand a third\n";
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> setup;
        DirtyCounts expected;
    };
    const std::vector<Case> cases = {
        {"staged rename edited again in the working tree",
         [&](const GitRepo& r) {
             r.git({"mv", "a.txt", "moved.txt"});
             // The rename lies between HEAD and index, the edit between index and working tree:
             // one path, counted once on each side.
             r.write("moved.txt", body + "edited\n");
         },
         {1, 1, 0, 0}},
        {"staged change deleted from the working tree",
         [&](const GitRepo& r) {
             r.write("b.txt", "staged\n");
             r.git({"add", "b.txt"});
             // The index still holds the staged text while the disk holds nothing, so the path is
             // a staged change and an unstaged deletion.
             fs::remove(r.path() / "b.txt");
         },
         {1, 1, 0, 0}},
        {"three conflicts of different kinds beside clean changes",
         [&](const GitRepo& r) {
             r.git({"switch", "-q", "-c", "other"});
             r.write("a.txt", "theirs\n");
             r.write("b.txt", "theirs\n");
             r.write("both.txt", "theirs\n");
             r.git({"add", "-A"});
             r.git({"commit", "-q", "-m", "theirs"});
             r.git({"switch", "-q", "main"});
             r.write("a.txt", "ours\n");
             // Our side deletes b.txt while the other changes it. With a.txt changed on both sides
             // and both.txt added on both, that makes three kinds of conflict. Each path counts
             // once, although the index holds several stages for some of them.
             r.git({"rm", "-q", "b.txt"});
             r.write("both.txt", "ours\n");
             r.git({"add", "-A"});
             r.git({"commit", "-q", "-m", "ours"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
             // Made after the merge, these two account for the one unstaged and the one untracked
             // entry beside the conflicts.
             r.write("c.txt", "edited\n");
             r.write("loose.txt", "x\n");
         },
         {0, 1, 1, 3}},
        {"staged deletion of a file kept on disk, which is untracked now",
         [&](const GitRepo& r) { r.git({"rm", "-q", "--cached", "b.txt"}); },
         {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo(dir_.path() / c.name);
        repo.write("a.txt", body);
        repo.write("b.txt", "b\n");
        repo.write("c.txt", "c\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        c.setup(repo);
        DirtyCounts got = repo_status_summary(repo.path().string()).dirty;
        EXPECT_EQ(got, one_walk_counts(repo));
        // The walk shows that both ways of counting agree; the literal also catches a mistake they
        // might share.
        EXPECT_EQ(got, c.expected);
    }
}

// An index large enough that the working-tree scan goes over several threads, with every kind of
// change, then again with Git's untracked cache kept in the index, and once more with an index
// that ignores letter case (which libgit2 walks on its own).
TEST_F(Status, LargeIndexMatchesGitWithAndWithoutTheUntrackedCache) {
    GitRepo repo(dir_.path() / "large");
    const std::size_t files = 6000;
    for (std::size_t i = 0; i < files; ++i) {
        // Spreads the files over 60 folders with three subfolders each. File 305, for instance,
        // becomes f3/g2/305.txt, since 305 / 100 is 3 and 305 % 3 is 2.
        const std::string name = "f" + std::to_string(i / 100) + "/g" + std::to_string(i % 3) + "/" + std::to_string(i);
        // The number in the text makes each file's content different, so an exact rename has only
        // one possible source.
        repo.write(name + ".txt", "file " + std::to_string(i) + "\nwith a second line for renames\n");
    }
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "many files"});
    repo.write("f1/g0/100.txt", "staged edit\n");
    repo.git({"add", "f1/g0/100.txt"});
    repo.write("f1/g0/100.txt", "and edited again\n");
    // Moves to another top-level folder, so the pair lies far apart in the index and still has to
    // count as one staged rename.
    repo.git({"mv", "f2/g1/202.txt", "f55/moved.txt"});
    // Leaves the index but is written again on disk, so this path counts once as staged and once
    // as untracked.
    repo.git({"rm", "-q", "--cached", "f3/g2/305.txt"});
    // Not like the deleted file below, or the two would be paired as a rename.
    repo.write("f3/g2/305.txt", "kept on disk, now untracked\n");
    repo.write("f4/g1/400.txt", "unstaged edit\n");
    fs::remove(repo.path() / "f5/g0/501.txt");
    // The folder f6/new holds nothing tracked, so its two files count as one entry. stray.txt in
    // f7/g0 lies beside tracked files and counts by itself.
    repo.write("f6/new/a.txt", "untracked folder\n");
    repo.write("f6/new/b.txt", "untracked folder\n");
    repo.write("f7/g0/stray.txt", "untracked\n");
    repo.write("top-new.txt", "staged new\n");
    repo.git({"add", "top-new.txt"});

    RepoStatus plain = repo_status_summary(repo.path().string());
    expect_matches_git(plain, repo);
    // staged: 100, the rename, the removal, top-new; unstaged: 100, 400, 501;
    // untracked: f6/new/, stray.txt, 305.txt (kept on disk).
    EXPECT_EQ(plain.dirty, (DirtyCounts{4, 3, 3, 0}));

    repo.git({"config", "core.untrackedCache", "true"});
    repo.git({"update-index", "--untracked-cache"});
    repo.git({"status", "--porcelain"});  // fills the cache and writes it into the index
    // Both changes come after the cache was written. later.txt comes in and stray.txt goes, so the
    // untracked total stays at 3.
    repo.write("f8/g2/later.txt", "untracked after the cache was written\n");
    fs::remove(repo.path() / "f7/g0/stray.txt");
    RepoStatus cached = repo_status_summary(repo.path().string());
    expect_matches_git(cached, repo);
    EXPECT_EQ(cached.dirty, (DirtyCounts{4, 3, 3, 0}));

    // An index that ignores letter case is libgit2's to walk.
    repo.git({"config", "core.ignorecase", "true"});
    // Only the setting has changed since the last summary, not the tree, so the counts must be the
    // same.
    RepoStatus folded = repo_status_summary(repo.path().string());
    expect_matches_git(folded, repo);
    EXPECT_EQ(folded.dirty, (DirtyCounts{4, 3, 3, 0}));
}

TEST_F(Status, AWorkingTreeRenameIsOneUnstagedEntry) {
    // Unlike `git status`, the walk pairs a deleted file with an untracked copy of it.
    GitRepo repo(dir_.path() / "wtrename");
    repo.commit_file("old.txt", "the same content on both sides\n", "first");
    fs::rename(repo.path() / "old.txt", repo.path() / "new.txt");
    // Git would report one deletion and one untracked file, {0, 1, 1, 0}, so expect_matches_git
    // can't be used here.
    EXPECT_EQ(repo_status_summary(repo.path().string()).dirty, (DirtyCounts{0, 1, 0, 0}));
}

TEST_F(Status, AuthorAndSummaryThatAreNotUtf8AreWrittenEmpty) {
    GitRepo repo(dir_.path() / "bytes");
    repo.commit_file("a.txt", "a\n", "first");
    // Git itself would re-encode such a message, so the commit object is written by hand.
    std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
    // \xf6 and \xe9 are single bytes that do not form valid UTF-8 where they stand. The text has
    // no parent line, which makes this a root commit.
    std::string raw = "tree " + tree +
                      "\nauthor Bj\xf6rn <b@example.com> 1700000000 +0000\n"
                      "committer Cy <c@example.com> 1700000001 +0000\n\ncaf\xe9 summary\n";
    // --literally stores the bytes without checking them as a commit, and -w writes the object to
    // the repository so that a ref can point to it.
    auto made = test::run_command({"git", "hash-object", "-t", "commit", "-w", "--literally", "--stdin"},
                                  repo.path(), raw);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // HEAD is on main, so moving the branch makes this the last commit.
    repo.git({"update-ref", "refs/heads/main", trimmed(made.out)});

    RepoStatus s = repo_status_summary(repo.path().string());
    ASSERT_TRUE(s.last_commit);
    EXPECT_EQ(s.last_commit->author_name, "");
    EXPECT_EQ(s.last_commit->summary, "");
    // Only the fields with the bad bytes are emptied; the email and the time are kept.
    EXPECT_EQ(s.last_commit->author_email, "b@example.com");
    // The committer's time, one second after the author's, so the value shows which of the two is
    // reported.
    EXPECT_EQ(s.last_commit->timestamp, 1700000001);
    EXPECT_TRUE(s.last_commit->parents.empty());
    // The whole summary must still be writable as JSON, which is why the undecodable text can't be
    // passed on.
    EXPECT_NO_THROW(records::to_json(s));
}

TEST_F(Status, RemotesAreListedByNameWithoutCredentials) {
    GitRepo repo(dir_.path() / "remotes");
    repo.commit_file("a.txt", "a\n", "first");
    // The remotes are added out of name order, so the sorted list expected below can't come from
    // the order of creation.
    repo.git({"remote", "add", "scp", "git@scp.example.com:org/r.git"});
    repo.git({"remote", "add", "origin", (dir_.path() / "elsewhere.git").string()});
    repo.git({"remote", "add", "cred", "https://alice:pw@git.example.com:8443/r.git"});
    repo.git({"remote", "add", "hostonly", "hostonly.example.com:org/r.git"});

    RepoStatus s = repo_status_summary(repo.path().string());
    // The https URL loses user and password but keeps its port, while the host is given without
    // it. The scp-like form keeps its user. Without a scheme or a user part, as for "hostonly" and
    // the local path, the host is "unknown".
    EXPECT_EQ(s.remotes, (std::vector<RemoteInfo>{
                             {"cred", "https://git.example.com:8443/r.git", "git.example.com"},
                             {"hostonly", "hostonly.example.com:org/r.git", "unknown"},
                             {"origin", (dir_.path() / "elsewhere.git").string(), "unknown"},
                             {"scp", "git@scp.example.com:org/r.git", "scp.example.com"},
                         }));
}

// URLs rewritten by the configuration (the longest rewrite that matches wins) and an upstream
// taken through a remote's own fetch mapping read as git reads them; and a summary keeps no
// memory of the configuration it read: the library's lookup of a remote kept some 20 KB for
// every configuration entry, each time.
TEST_F(Status, RewrittenUrlsAndMappedUpstreamAsGitReadsThemKeepingNoMemory) {
    GitRepo repo(dir_.path() / "rewrites");
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
    repo.git({"config", "url.https://example.com/.insteadOf", "gh:"});
    // "gh:team/project.git" matches both rewrites, and the longer "gh:team/" must win.
    // "gh:solo/tool.git" matches only the shorter one and goes to the https address.
    repo.git({"config", "url.ssh://team.example.com/.insteadOf", "gh:team/"});
    repo.git({"remote", "add", "origin", "gh:team/project.git"});
    repo.git({"remote", "add", "other", "gh:solo/tool.git"});
    // Replaces the default mapping that `remote add` wrote, so refs/heads/main on the remote now
    // maps to refs/remotes/mirror/main.
    repo.git({"config", "--replace-all", "remote.origin.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
    // Stands in for a fetch: the mapped ref is placed one commit behind main, which gives ahead 1.
    repo.git({"update-ref", "refs/remotes/mirror/main", "HEAD~1"});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});
    // More entries make memory kept per entry stand out: about 20 KB for 30 entries over the 40
    // runs below would come to some 24 MB, far above the 2 MiB allowed.
    for (int i = 0; i < 30; ++i) repo.git({"config", "section" + std::to_string(i) + ".key", "value"});

    RepoStatus s = repo_status_summary(repo.path().string());
    expect_matches_git(s, repo);
    EXPECT_EQ(s.upstream, "mirror/main");
    EXPECT_EQ(s.ahead, 1u);
    ASSERT_EQ(s.remotes.size(), 2u);
    EXPECT_EQ(s.remotes[0].url, trimmed(repo.git({"remote", "get-url", "origin"})));
    EXPECT_EQ(s.remotes[1].url, trimmed(repo.git({"remote", "get-url", "other"})));
    EXPECT_EQ(s.remotes[0].url, "ssh://team.example.com/project.git");

    // Taken after the first summary, so anything allocated once on first use is already in the
    // baseline.
    const std::size_t before = ::mallinfo2().uordblks;
    for (int i = 0; i < 40; ++i) repo_status_summary(repo.path().string());
    const std::size_t after = ::mallinfo2().uordblks;
    // 2 << 20 bytes is 2 MiB, roughly 50 KB for each of the 40 runs, which leaves room for
    // ordinary variation in the heap.
    EXPECT_LT(after, before + (std::size_t{2} << 20)) << "in use before " << before << ", after " << after;
}

TEST_F(Status, LinkedWorkingTreeFindsFetchHeadInTheCommonFolder) {
    GitRepo repo(dir_.path() / "main");
    repo.commit_file("a.txt", "a\n", "first");
    test::run_command({"git", "clone", "-q", "--bare", repo.path().string(), (dir_.path() / "o.git").string()});
    // Fetching from a plain path needs no configured remote and still writes FETCH_HEAD into the
    // main repository's .git folder.
    repo.git({"fetch", "-q", (dir_.path() / "o.git").string()});
    // Given no branch name, `worktree add` creates a branch named after the folder, hence the
    // "linked" expected below.
    repo.git({"worktree", "add", "-q", (dir_.path() / "linked").string()});

    // The trailing slash checks that the path comes back just as it was given, while the name is
    // taken without it.
    RepoStatus s = repo_status_summary((dir_.path() / "linked").string() + "/");
    EXPECT_EQ(s.name, "linked");
    EXPECT_EQ(s.path, (dir_.path() / "linked").string() + "/");
    EXPECT_EQ(s.branch, "linked");
    EXPECT_EQ(s.last_fetched, mtime(repo.path() / ".git/FETCH_HEAD"));
}

TEST_F(Status, WhatIsNotAWorkingTreeIsRefused) {
    GitRepo bare(dir_.path() / "bare.git", /*bare=*/true);
    GitRepo repo(dir_.path() / "repo");
    repo.commit_file("sub/a.txt", "a\n", "first");

    try {
        repo_status_summary(bare.path().string());
        // Without this line the test would pass when nothing is thrown, as the check in the
        // handler would not run.
        ADD_FAILURE() << "a bare repository was summarised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Git) << e.text();
    }
    // "sub" lies inside a working tree, where git itself would search upward and find the
    // repository. The summary must refuse it just like a folder that doesn't exist.
    for (const fs::path& p : {repo.path() / "sub", dir_.path() / "missing"}) {
        try {
            repo_status_summary(p.string());
            ADD_FAILURE() << p;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
            EXPECT_EQ(e.text(), "repo not found at " + p.string());
        }
    }
}

TEST(RepoName, LastOrdinaryComponent) {
    // A trailing slash or a final "." is skipped, so the name before it counts. The root, an empty
    // path, a lone ".", a final ".." and a name that isn't valid UTF-8 give no name.
    const struct {
        std::string path;
        std::optional<std::string> name;
    } cases[] = {
        {"/home/me/work/app", "app"}, {"/home/me/work/app/", "app"}, {"app", "app"},
        {"/home/me/app/.", "app"},    {"/", std::nullopt},           {"", std::nullopt},
        {".", std::nullopt},          {"/home/me/..", std::nullopt}, {"/home/\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(last_path_name(c.path), c.name) << c.path;
        // The display name is the same component, with "?" where there is none.
        EXPECT_EQ(repo_display_name(c.path), c.name.value_or("?")) << c.path;
    }
}

}  // namespace
}  // namespace qm::git
