#include "git/file_status.hpp"

#include <sys/stat.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git/status.hpp"
#include "git/status_walk.hpp"
#include "git_env.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

// `git status --porcelain=v2 -z --untracked-files=all` turned into the groups the walk should
// give. Conflicted entries keep git's own "XY" (the walk's letters say nothing of conflicts), so
// they are compared by path only.
struct GitFiles {
    FileStatusGroups groups;
    std::vector<std::string> conflicted_paths;
};

char letter(char git_state) { return git_state == '.' ? ' ' : git_state; }

GitFiles git_files(const GitRepo& repo) {
    std::string text = repo.git({"status", "--porcelain=v2", "-z", "--untracked-files=all"});
    const std::vector<std::string> records = test::split(text, '\0');
    GitFiles g;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        if (r.starts_with("? ")) {
            g.groups.untracked.push_back({.path = r.substr(2), .status_code = " ?", .is_new = true});
        } else if (r.starts_with("u ")) {
            g.conflicted_paths.push_back(test::after_fields(r, 10));
        } else if (r.starts_with("1 ") || r.starts_with("2 ")) {
            const char x = r[2], y = r[3];
            FileEntry f;
            f.path = test::after_fields(r, r[0] == '1' ? 8 : 9);
            if (r[0] == '2') f.old_path = records.at(++i);
            f.status_code = {letter(x), letter(y)};
            f.staged = x != '.';
            f.unstaged = y != '.';
            f.is_new = x == 'A' || y == 'A';
            f.is_deleted = x == 'D' || y == 'D';
            f.is_renamed = x == 'R' || y == 'R';
            if (f.staged) g.groups.staged.push_back(f);
            if (f.unstaged) g.groups.unstaged.push_back(f);
        }
    }
    return g;
}

std::vector<std::string> paths_of(const std::vector<FileEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.path);
    return paths;
}

void expect_matches_git(const FileStatusGroups& got, const GitRepo& repo) {
    GitFiles want = git_files(repo);
    EXPECT_EQ(got.staged, want.groups.staged);
    EXPECT_EQ(got.unstaged, want.groups.unstaged);
    EXPECT_EQ(got.untracked, want.groups.untracked);
    EXPECT_EQ(paths_of(got.conflicted), want.conflicted_paths);
}

}  // namespace

void PrintTo(const FileEntry& e, std::ostream* os) { *os << records::to_json(e); }

namespace {

class FileStatuses : public ::testing::Test {
protected:
    TempDir dir_{"qm-files"};
};

TEST_F(FileStatuses, ACleanRepositoryHasFourEmptyGroups) {
    GitRepo repo(dir_.path() / "clean");
    repo.commit_file("a.txt", "a\n", "first");
    EXPECT_EQ(repo_file_statuses(repo.path().string()), FileStatusGroups{});
    EXPECT_EQ(records::to_json(FileStatusGroups{}), R"({"staged":[],"unstaged":[],"untracked":[],"conflicted":[]})");
}

TEST_F(FileStatuses, BusyWorkingTreeMatchesGit) {
    GitRepo repo(dir_.path() / "busy");
    const std::string long_text = "a line long enough for rename detection\nand another one\nand a third\n";
    repo.write(".gitignore", "*.log\nbuild/\n");
    repo.write("edit.txt", "one\n");
    repo.write("gone.txt", "gone\n");
    repo.write("unstage-gone.txt", "x\n");
    repo.write("moved.txt", long_text);
    repo.write("moved-edited.txt", "x" + long_text);
    repo.write("kind.txt", "becomes a link\n");
    repo.write("dir/inner.txt", "inner\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "base"});

    repo.write("new.txt", "new\n");
    repo.git({"add", "new.txt"});                       // A.
    repo.write("added-then-edited.txt", "v1\n");
    repo.git({"add", "added-then-edited.txt"});
    repo.write("added-then-edited.txt", "v2\n");        // AM
    repo.write("edit.txt", "staged\n");
    repo.git({"add", "edit.txt"});
    repo.write("edit.txt", "edited again\n");           // MM
    repo.git({"rm", "-q", "gone.txt"});                 // D.
    fs::remove(repo.path() / "unstage-gone.txt");       // .D
    repo.git({"mv", "moved.txt", "renamed.txt"});       // R.
    repo.git({"mv", "moved-edited.txt", "renamed-edited.txt"});
    repo.write("renamed-edited.txt", "y" + long_text);  // RM
    fs::remove(repo.path() / "kind.txt");
    fs::create_symlink("edit.txt", repo.path() / "kind.txt");  // .T
    repo.write("dir/inner.txt", "changed\n");           // .M in a folder
    // Each untracked file has its own text, so none of them pairs with a deleted file.
    for (const char* f : {"loose/a.txt", "loose/deeper/b.txt", "stray.txt"}) repo.write(f, std::string(f) + "\n");
    repo.write("debug.log", "ignored\n");
    repo.write("build/out.bin", "ignored\n");

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);

    // What git's output does not spell out: the flags and the old names.
    EXPECT_EQ(paths_of(got.staged), (std::vector<std::string>{"added-then-edited.txt", "edit.txt", "gone.txt",
                                                              "new.txt", "renamed-edited.txt", "renamed.txt"}));
    EXPECT_EQ(paths_of(got.untracked),
              (std::vector<std::string>{"loose/a.txt", "loose/deeper/b.txt", "stray.txt"}));
    const FileEntry renamed{.path = "renamed.txt", .status_code = "R ", .staged = true, .is_renamed = true,
                            .old_path = "moved.txt"};
    EXPECT_EQ(got.staged.at(5), renamed);
    const FileEntry added_then_edited{.path = "added-then-edited.txt", .status_code = "AM", .staged = true,
                                      .unstaged = true, .is_new = true};
    EXPECT_EQ(got.staged.at(0), added_then_edited);
    EXPECT_EQ(got.unstaged.at(0), added_then_edited);
    for (const auto& e : got.untracked) EXPECT_FALSE(e.staged || e.unstaged) << e.path;
}

// A ".gitignore" that is a symbolic link is not obeyed by git ("unable to access"), wherever it
// leads: the files it would hide are listed, as git lists them.
TEST_F(FileStatuses, IgnoreRulesBehindALinkAreNotObeyedAsGitObeysNone) {
    GitRepo repo(dir_.path() / "linked-rules");
    repo.commit_file("a.txt", "a\n", "base");
    test::write_file(dir_.path() / "dotfiles" / "gi", "*.log\n");
    fs::create_symlink(dir_.path() / "dotfiles" / "gi", repo.path() / ".gitignore");
    repo.write("rules/ignore-all", "*\n");
    repo.write("sub/keep.txt", "kept\n");
    fs::create_symlink("../rules/ignore-all", repo.path() / "sub" / ".gitignore");
    repo.write("debug.log", "shown\n");
    repo.write("sub/trace.log", "shown\n");

    const FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);
    EXPECT_EQ(paths_of(got.untracked), (std::vector<std::string>{".gitignore", "debug.log", "rules/ignore-all",
                                                                 "sub/.gitignore", "sub/keep.txt", "sub/trace.log"}));
}

// The user's excludes file is followed where it is a link, as git follows it, also where it lies
// in a work tree: a home folder kept in Git whose "~/.gitignore" links to a dotfiles folder. Only
// a work tree's own rule files are not followed; a FIFO is never waited on.
TEST_F(FileStatuses, TheConfiguredExcludesFileIsFollowedThroughALinkInAHomeKeptInGit) {
    const fs::path home = test::ProcessEnv::env().home();
    test::write_file(dir_.path() / "dotfiles" / "ignore", "*.log\n");
    test::write_file(dir_.path() / "dotfiles" / "ignore-txt", "*.txt\n");
    // The global configuration both git and the library read: ~/.gitconfig.
    test::write_file(home / ".gitconfig", "[core]\n\texcludesFile = ~/.gitignore\n");
    test::ScopedVar global("GIT_CONFIG_GLOBAL", (home / ".gitconfig").string());
    struct HomeRepository {
        fs::path home;
        ~HomeRepository() {
            std::error_code ec;
            fs::remove_all(home / ".git", ec);
            fs::remove(home / ".gitignore", ec);
            fs::remove(home / ".gitconfig", ec);
            fs::remove(home / "notes.log", ec);
        }
    } kept_in_git{home};
    GitRepo home_repo(home);
    fs::create_symlink(dir_.path() / "dotfiles" / "ignore", home / ".gitignore");
    test::write_file(home / "notes.log", "hidden\n");

    GitRepo project(dir_.path() / "project");
    project.commit_file("a.txt", "a\n", "base");
    project.write("debug.log", "hidden\n");
    project.write("sub/keep.txt", "shown\n");
    fs::create_symlink(dir_.path() / "dotfiles" / "ignore-txt", project.path() / "sub" / ".gitignore");

    struct Case {
        const char* name;
        const GitRepo& repo;
        std::vector<std::string> untracked;  // for the project, where the list is small
    };
    const std::vector<Case> cases = {
        {"a project's status", project, {"sub/.gitignore", "sub/keep.txt"}},
        // There the file is both the work tree's own and the configured one: git's second read,
        // through the link, holds.
        {"the home folder's own status", home_repo, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileStatusGroups got = repo_file_statuses(c.repo.path().string());
        expect_matches_git(got, c.repo);
        if (!c.untracked.empty()) {
            EXPECT_EQ(paths_of(got.untracked), c.untracked);
        }
        for (const FileEntry& e : got.untracked) EXPECT_FALSE(e.path.ends_with(".log")) << e.path;
    }

    // A FIFO in its place is refused, not waited on: nothing is hidden by it (git would wait).
    fs::remove(home / ".gitignore");
    ASSERT_EQ(::mkfifo((home / ".gitignore").c_str(), 0600), 0);
    EXPECT_EQ(paths_of(repo_file_statuses(project.path().string()).untracked),
              (std::vector<std::string>{"debug.log", "sub/.gitignore", "sub/keep.txt"}));
}

TEST_F(FileStatuses, ConflictedFilesAreListedOnlyAsConflicts) {
    GitRepo repo(dir_.path() / "conflict");
    repo.commit_file("both.txt", "base\n", "base");
    repo.commit_file("theirs-deleted.txt", "base\n", "base 2");
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("both.txt", "theirs\n", "theirs");
    repo.git({"rm", "-q", "theirs-deleted.txt"});
    repo.git({"commit", "-q", "-m", "delete"});
    repo.commit_file("from-other.txt", "merges cleanly\n", "new on the other side");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("both.txt", "ours\n", "ours");
    repo.commit_file("theirs-deleted.txt", "ours\n", "ours 2");
    EXPECT_NE(repo.git_result({"merge", "other"}).exit_code, 0);
    repo.write("stray.txt", "x\n");

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);
    EXPECT_EQ(paths_of(got.conflicted), (std::vector<std::string>{"both.txt", "theirs-deleted.txt"}));
    for (const auto& e : got.conflicted) {
        EXPECT_TRUE(e.is_conflicted) << e.path;
        EXPECT_EQ(e.old_path, std::nullopt);
    }
    // What merged cleanly waits in the index beside the conflicts.
    EXPECT_EQ(got.staged, (std::vector<FileEntry>{
                              {.path = "from-other.txt", .status_code = "A ", .staged = true, .is_new = true}}));
    EXPECT_TRUE(got.unstaged.empty());
    EXPECT_EQ(paths_of(got.untracked), std::vector<std::string>{"stray.txt"});
}

TEST_F(FileStatuses, UnbornBranchListsTheIndexAsNewFiles) {
    GitRepo repo(dir_.path() / "fresh");
    repo.write("first.txt", "x\n");
    repo.write("later/second.txt", "y\n");
    repo.git({"add", "first.txt"});

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);
    EXPECT_EQ(got.staged, (std::vector<FileEntry>{
                              {.path = "first.txt", .status_code = "A ", .staged = true, .is_new = true}}));
    EXPECT_EQ(paths_of(got.untracked), std::vector<std::string>{"later/second.txt"});
}

TEST_F(FileStatuses, SubmoduleEntriesMatchGit) {
    GitRepo lib(dir_.path() / "lib");
    lib.commit_file("lib.txt", "1\n", "lib one");
    GitRepo repo(dir_.path() / "super");
    repo.commit_file("top.txt", "t\n", "top");
    for (const char* name : {"moved", "dirty", "untracked-inside", "added"}) {
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(),
                  std::string("mods/") + name});
        if (std::string(name) != "added") repo.git({"commit", "-q", "-m", std::string("add ") + name});
    }
    // A new commit checked out in one, a changed tracked file in another, an untracked file in a
    // third; the fourth is newly added to the index.
    GitRepo moved(repo.path() / "mods/moved");
    moved.git({"config", "user.name", "T"});
    moved.git({"config", "user.email", "t@example.com"});
    moved.commit_file("lib.txt", "2\n", "lib two");
    repo.write("mods/dirty/lib.txt", "changed\n");
    repo.write("mods/untracked-inside/new.txt", "n\n");

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);
    EXPECT_EQ(paths_of(got.unstaged),
              (std::vector<std::string>{"mods/dirty", "mods/moved", "mods/untracked-inside"}));
    EXPECT_EQ(paths_of(got.staged), (std::vector<std::string>{".gitmodules", "mods/added"}));
}

TEST_F(FileStatuses, RenamesInTheWorkingTreeArePaired) {
    // `git status` shows these as a deletion and an untracked file; the walk pairs them.
    GitRepo repo(dir_.path() / "wt");
    const std::string text = "the same content on both sides of the move\nsecond line\n";
    repo.commit_file("old.txt", text, "first");
    repo.commit_file("twice-a.txt", "twice " + text, "second");
    fs::rename(repo.path() / "old.txt", repo.path() / "new.txt");
    repo.git({"mv", "twice-a.txt", "twice-b.txt"});
    fs::rename(repo.path() / "twice-b.txt", repo.path() / "twice-c.txt");

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    const FileEntry moved{.path = "new.txt", .status_code = " R", .unstaged = true, .is_renamed = true,
                          .old_path = "old.txt"};
    // Renamed in the index and again in the working tree: the newest name, the oldest old name.
    const FileEntry twice{.path = "twice-c.txt", .status_code = "RR", .staged = true, .unstaged = true,
                          .is_renamed = true, .old_path = "twice-a.txt"};
    EXPECT_EQ(got.unstaged, (std::vector<FileEntry>{moved, twice}));
    EXPECT_EQ(got.staged, std::vector<FileEntry>{twice});
    EXPECT_TRUE(got.untracked.empty());
}

TEST_F(FileStatuses, AStagedDeletionOfAFileStillOnDiskIsListedBesideItsUntrackedCopy) {
    // `git rm --cached` keeps the file: the next commit deletes it, and the working tree holds it
    // as an untracked file. Listing it only as untracked would hide what the commit does.
    GitRepo repo(dir_.path() / "rm-cached");
    repo.commit_file("f.txt", "f\n", "first");
    repo.commit_file("dir/g.txt", "g\n", "second");
    repo.commit_file("kept.txt", "k\n", "third");
    repo.git({"rm", "-q", "--cached", "f.txt", "dir/g.txt"});

    FileStatusGroups got = repo_file_statuses(repo.path().string());
    expect_matches_git(got, repo);
    const auto deleted = [](std::string path) {
        return FileEntry{.path = std::move(path), .status_code = "D ", .staged = true, .is_deleted = true};
    };
    EXPECT_EQ(got.staged, (std::vector<FileEntry>{deleted("dir/g.txt"), deleted("f.txt")}));
    EXPECT_EQ(got.untracked, (std::vector<FileEntry>{{.path = "dir/g.txt", .status_code = " ?", .is_new = true},
                                                     {.path = "f.txt", .status_code = " ?", .is_new = true}}));
    EXPECT_TRUE(got.unstaged.empty());
}

// `git add -N`: the index names the path with no content of it. git lists it as a new file not
// staged (" A", or " D" once the file is gone), and a commit leaves it out and it stays so.
TEST_F(FileStatuses, PathsOnlyMeantToBeAddedAreNeverListedAsStaged) {
    GitRepo repo(dir_.path() / "intent");
    repo.commit_file("base", "b\n", "base");
    repo.write("n", "new text\n");
    repo.write("gone", "soon gone\n");
    repo.git({"add", "-N", "n", "gone"});
    fs::remove(repo.path() / "gone");
    expect_matches_git(repo_file_statuses(repo.path().string()), repo);
    EXPECT_TRUE(repo_file_statuses(repo.path().string()).staged.empty());

    repo.write("base", "edited\n");
    repo.git({"add", "base"});
    repo.git({"commit", "-qm", "a commit beside them"});
    const FileStatusGroups after = repo_file_statuses(repo.path().string());
    expect_matches_git(after, repo);
    EXPECT_TRUE(after.staged.empty());
    ASSERT_EQ(after.unstaged.size(), 2u);
    EXPECT_EQ(after.unstaged[1], (FileEntry{.path = "n", .status_code = " A", .unstaged = true, .is_new = true}));
}

// `git status --porcelain=v1 -z` with the untracked files shown `mode` ("all" or "normal"): each
// path with its two letters, the name it has now for a rename.
std::multimap<std::string, std::string> porcelain_v1(const GitRepo& repo, const std::string& mode) {
    const std::vector<std::string> records =
        test::split(repo.git({"status", "--porcelain=v1", "-z", "--untracked-files=" + mode}), '\0');
    std::multimap<std::string, std::string> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        if (r.size() < 4) continue;
        out.emplace(r.substr(3), r.substr(0, 2));
        if (r[0] == 'R' || r[0] == 'C') ++i;  // the source
    }
    return out;
}

// The same view of one status walk.
std::multimap<std::string, std::string> walk_view(const std::string& path, unsigned flags, bool library_only) {
    Repository repo = open_repo(path);
    const StatusWalk walk =
        walk_status(path, repo.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR, flags, StatusWalkOptions{.library_only = library_only});
    std::multimap<std::string, std::string> out;
    for (const git_status_entry& e : walk.entries()) {
        const unsigned s = e.status;
        const git_diff_delta* d = e.index_to_workdir ? e.index_to_workdir : e.head_to_index;
        const std::string at = d && d->new_file.path ? d->new_file.path : "";
        if (s & GIT_STATUS_WT_NEW) {
            if (s & kIndexBits) out.emplace(at, "D ");  // a staged deletion beside the untracked file
            out.emplace(at, "??");
            continue;
        }
        std::string xy = "  ";
        if (s & GIT_STATUS_INDEX_NEW) xy[0] = 'A';
        else if (s & GIT_STATUS_INDEX_RENAMED) xy[0] = 'R';
        else if (s & GIT_STATUS_INDEX_MODIFIED) xy[0] = 'M';
        else if (s & GIT_STATUS_INDEX_DELETED) xy[0] = 'D';
        else if (s & GIT_STATUS_INDEX_TYPECHANGE) xy[0] = 'T';
        if (s & GIT_STATUS_WT_MODIFIED) xy[1] = 'M';
        else if (s & GIT_STATUS_WT_DELETED) xy[1] = 'D';
        else if (s & GIT_STATUS_WT_TYPECHANGE) xy[1] = 'T';
        out.emplace(at, xy);
    }
    return out;
}

// The summary's counts as `git status --porcelain=v1` shows untracked folders as one entry each.
DirtyCounts git_counts(const GitRepo& repo) {
    DirtyCounts counts;
    for (const auto& [path, xy] : porcelain_v1(repo, "normal")) {
        if (xy == "??") {
            ++counts.untracked;
            continue;
        }
        if (xy[0] != ' ') ++counts.staged;
        if (xy[1] != ' ') ++counts.unstaged;
    }
    return counts;
}

// Shapes of working trees where the list must hold what git lists: nested repositories git
// counts as such (a `git init` without files, one with a commit, at the top, in a tracked folder
// or deep in an untracked one) beside folders with a `.git` that names no repository (empty, or
// pointing at a missing folder: git lists their files), links under a pattern for folders only,
// something that is no file in place of a tracked file, and a tracked folder that became a file.
// Each in every way the walk is made: its own scan over an index as git writes it (version 2 or
// 4), and the library's walk of the whole tree, taken where letter case is folded, where there is
// no index file, and when asked for. The changed-files list shows untracked files one by one, the
// summary untracked folders as one entry each: both are held to git with the same setting.
TEST_F(FileStatuses, OddShapesAreListedAsGitListsThem) {
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> make;
    };
    const Case cases[] = {
        {"a nested repository without files", [](const GitRepo& r) { GitRepo inner(r.path() / "inner"); }},
        {"a nested repository without files in a tracked folder", [](const GitRepo& r) { GitRepo inner(r.path() / "src/inner"); }},
        {"a nested repository without files deep in an untracked folder",
         [](const GitRepo& r) { GitRepo inner(r.path() / "new/deeper/inner"); }},
        {"a nested repository without files beside a file in an untracked folder",
         [](const GitRepo& r) {
             r.write("new/a.txt", "a\n");
             GitRepo inner(r.path() / "new/inner");
         }},
        {"a nested repository under an ignore pattern",
         [](const GitRepo& r) {
             r.write(".gitignore", "inner/\n");
             GitRepo inner(r.path() / "inner");
             GitRepo deeper(r.path() / "new/inner");
         }},
        // What the library is asked for to find the shapes above must not show: ignored files.
        {"a deleted file whose text an ignored file holds",
         [](const GitRepo& r) {
             r.write(".gitignore", "*.log\n");
             fs::rename(r.path() / "top.txt", r.path() / "top.log");
             r.write("src/s.log", "s\n");
         }},
        {"a staged deletion of a file kept on disk and ignored now",
         [](const GitRepo& r) {
             r.write(".gitignore", "top.txt\nsrc/\n");
             r.git({"rm", "-q", "--cached", "top.txt", "src/s.txt"});
         }},
        {"a link in an untracked folder under a pattern for folders only",
         [](const GitRepo& r) {
             r.write(".gitignore", "build/\n");
             fs::create_directories(r.path() / "new");
             fs::create_symlink("../src", r.path() / "new/build");
             fs::create_directories(r.path() / "other/build");
             r.write("other/build/out.o", "o\n");
         }},
        {"a nested repository with a commit",
         [](const GitRepo& r) {
             GitRepo inner(r.path() / "inner");
             inner.commit_file("i.txt", "i\n", "inner");
         }},
        {"a folder whose .git is an empty file",
         [](const GitRepo& r) {
             r.write("empty/.git", "");
             r.write("empty/f.txt", "f\n");
         }},
        {"a folder whose .git is an empty file, holding a link under a pattern for folders only",
         [](const GitRepo& r) {
             r.write(".gitignore", "build/\n");
             r.write("empty/.git", "");
             fs::create_symlink("../src", r.path() / "empty/build");
         }},
        {"a folder whose .git names a missing folder",
         [](const GitRepo& r) {
             r.write("lost/.git", "gitdir: " + (r.path().parent_path() / "nowhere").string() + "\n");
             r.write("lost/g.txt", "g\n");
         }},
        {"a link to a folder under a pattern for folders only",
         [](const GitRepo& r) {
             r.write(".gitignore", "src2/\n");
             fs::create_symlink("src", r.path() / "src2");
         }},
        {"a FIFO in place of a tracked file",
         [](const GitRepo& r) {
             fs::remove(r.path() / "top.txt");
             ASSERT_EQ(::mkfifo((r.path() / "top.txt").c_str(), 0644), 0);
         }},
        {"a tracked folder that became a file",
         [](const GitRepo& r) {
             fs::remove_all(r.path() / "src");
             r.write("src", "a file now\n");
         }},
    };
    struct Way {
        const char* name;
        std::function<void(const GitRepo&)> make;
        bool library_only = false;
    };
    const Way ways[] = {
        {"the index as git writes it", [](const GitRepo&) {}},
        {"index version 4", [](const GitRepo& r) { r.git({"update-index", "--index-version", "4"}); }},
        {"letter case folded", [](const GitRepo& r) { r.git({"config", "core.ignorecase", "true"}); }},
        {"no index file", [](const GitRepo& r) { fs::remove(r.path() / ".git/index"); }},
        {"git's untracked cache kept in the index",
         [](const GitRepo& r) {
             r.git({"config", "core.untrackedCache", "true"});
             r.settle_folders();
             r.git({"status", "--porcelain"});
         }},
        {"the library's own walk", [](const GitRepo&) {}, true},
    };
    const unsigned renames = GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    const unsigned normal = GIT_STATUS_OPT_INCLUDE_UNTRACKED | renames;
    const unsigned all = normal | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
    for (const Case& c : cases) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            TempDir dir("qm-files-shape");
            GitRepo repo(dir.path() / "r");
            repo.write("top.txt", "t\n");
            repo.write("src/s.txt", "s\n");
            repo.git({"add", "."});
            repo.git({"commit", "-q", "-m", "base"});
            c.make(repo);
            w.make(repo);
            const std::string path = repo.path().string();
            EXPECT_EQ(walk_view(path, all, w.library_only), porcelain_v1(repo, "all"));
            EXPECT_EQ(walk_view(path, normal, w.library_only), porcelain_v1(repo, "normal"));
            if (w.library_only) continue;
            expect_matches_git(repo_file_statuses(path), repo);
            EXPECT_EQ(repo_status_summary(path).dirty, git_counts(repo));
        }
    }
}

TEST_F(FileStatuses, WhatIsNotAWorkingTreeIsRefused) {
    GitRepo bare(dir_.path() / "bare.git", /*bare=*/true);
    GitRepo repo(dir_.path() / "repo");
    repo.commit_file("sub/a.txt", "a\n", "first");
    try {
        repo_file_statuses(bare.path().string());
        ADD_FAILURE() << "a bare repository was walked";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Git) << e.text();
    }
    for (const fs::path& p : {repo.path() / "sub", dir_.path() / "missing"}) {
        try {
            repo_file_statuses(p.string());
            ADD_FAILURE() << p;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
            EXPECT_EQ(e.text(), "repo not found at " + p.string());
        }
    }
}

}  // namespace
}  // namespace qm::git
