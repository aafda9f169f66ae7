// Staging, unstaging and discarding one file from the editor against real repositories, each
// status checked against `git status --porcelain` and `git diff --cached`; paths are literal and
// a `git` planted in the repository never runs.
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "features/ide/git_staging.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Gives each test its own repository, one folder below the temporary root, so that a test can also
// place files outside it.
class StagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
        // Made here and not in the member list, because the repository needs its folder and the
        // folder's path is known just now.
        repo_ = std::make_unique<test::GitRepo>(root_);
    }
    // The first porcelain line git itself prints for the path, taken literally.
    std::string git_line(const std::string& rel) {
        // Listing all untracked files names the file itself rather than a new folder around it,
        // and the ignored option adds `!!` lines. For a clean file git prints nothing, so the line
        // is empty.
        return test::first_line(repo_->git({"--literal-pathspecs", "status", "--porcelain=v1", "--untracked-files=all",
                                            "--ignored=matching", "--", rel}));
    }
    // Does the action and compares the raw status it returns with git's own line. The path git is
    // asked about is the one in the result, since `src\a.ts` comes back as `src/a.ts`. The check
    // does not stop the test, so the status is returned for the caller's checks in any case.
    IdeGitFileStatus act(const std::string& rel, GitFileAction action) {
        auto result = ide_git_file_action(root_, rel, action);
        EXPECT_EQ(result.status.raw, git_line(result.rel_path)) << rel;
        return result.status;
    }

    // Members are destroyed in reverse order, so the repository object goes before the temporary
    // environment that holds its folder.
    test::TempEnv env_;
    fs::path root_;
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(StagingTest, StatusAfterEachActionMatchesGit) {
    // Without any commit: a new file is added, and unstaging takes it out of the index again.
    test::write_file(root_ / "new.txt", "n\n");
    // There is no HEAD yet, so the file is new against an empty tree.
    auto added = act("new.txt", GitFileAction::Stage);
    EXPECT_EQ(added.status, "staged");
    EXPECT_EQ(added.index_status, "added");
    // Nothing older can be put back in the index, so the entry goes and the file itself stays. It
    // remains untracked for the rest of the test.
    EXPECT_EQ(act("new.txt", GitFileAction::Unstage).status, "untracked");

    repo_->commit_file("src/a.ts", "a\n", "first");
    repo_->commit_file("gone.txt", "g\n", "second");
    test::write_file(root_ / "src/a.ts", "changed\n");
    // The status alone would not prove that the content is the committed one; the next line reads
    // the file.
    EXPECT_EQ(act("src/a.ts", GitFileAction::Discard).status, "clean");
    EXPECT_EQ(test::read_file(root_ / "src/a.ts"), "a\n");

    test::write_file(root_ / "src/a.ts", "changed\n");
    // A path written with a backslash names the same file, and the name-only diff below shows it
    // staged under `src/a.ts`.
    auto modified = act("src\\a.ts", GitFileAction::Stage);
    EXPECT_EQ(modified.status, "staged");
    EXPECT_EQ(modified.index_status, "modified");
    EXPECT_EQ(modified.worktree_status, "clean");
    // The first column is the index and the second the working tree: `M` then a space means staged
    // with nothing left over.
    EXPECT_TRUE(modified.raw.starts_with("M "));
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "src/a.ts\n");
    test::write_file(root_ / "src/a.ts", "again\n");
    // Staging again replaces the staged version, so the file is again wholly staged.
    EXPECT_EQ(act("src/a.ts", GitFileAction::Stage).status, "staged");
    test::write_file(root_ / "src/a.ts", "and again\n");
    // The index holds "again" and the file "and again", so both columns are set. This asks for the
    // status without act(), because an action would change what is being looked at.
    EXPECT_EQ(ide_git_file_status(root_, "src/a.ts", "stage").status.status, "staged_and_unstaged");

    fs::remove(root_ / "gone.txt");
    // Staging a tracked file that is gone from disk records its deletion. The next path is neither
    // on disk nor tracked, so there is nothing to record and it is refused.
    EXPECT_EQ(act("gone.txt", GitFileAction::Stage).index_status, "deleted");
    EXPECT_EQ(test::error_of([&] { ide_git_file_action(root_, "never.txt", GitFileAction::Stage); }),
              "invalid argument: cannot stage 'never.txt': file does not exist and is not tracked");

    test::write_file(root_ / ".gitignore", "*.log\n");
    test::write_file(root_ / "x.log", "l\n");
    // Discarding leaves an ignored file in place: git prints a `!!` line just for a file that
    // exists, and act() compares with that line.
    auto ignored = act("x.log", GitFileAction::Discard);
    EXPECT_EQ(ignored.status, "ignored");
    EXPECT_EQ(ignored.index_status, "ignored");

    // The actions take one file at a time, so a folder is refused rather than staged with all it
    // holds.
    EXPECT_EQ(test::error_of([&] { ide_git_file_action(root_, "src", GitFileAction::Stage); }),
              "invalid argument: path 'src' is a directory");
    EXPECT_EQ(test::error_of([&] { ide_git_file_action(root_, ".git/config", GitFileAction::Stage); }),
              "invalid argument: path '.git/config' targets a reserved IDE directory");
}

// Where the executable bit or links are not to be believed, the editor stages the mode git
// gives: a new executable file as not executable, a link checked out as a file as a link.
// The status shown after an action reads a stopped pick's state and the upstream it counts ahead
// and behind, and would wait for ever on a named pipe there: refused naming it, never opened.
TEST_F(StagingTest, TheStatusAfterAnActionIsRefusedWhereGitWouldWaitOnAPipe) {
    repo_->commit_file("a.txt", "a\n", "first");
    // This ref and the branch settings below give main an upstream. Without one, status would have
    // no reason to look at refs/remotes/origin/main and the second round would test nothing.
    repo_->git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    repo_->git({"config", "remote.origin.url", "."});
    repo_->git({"config", "branch.main.remote", "origin"});
    repo_->git({"config", "branch.main.merge", "refs/heads/main"});
    for (const char* place : {"CHERRY_PICK_HEAD", "refs/remotes/origin/main"}) {
        SCOPED_TRACE(place);
        // The content differs in each round, so there is a change to stage every time.
        test::write_file(root_ / "a.txt", std::string(place) + "\n");
        // The pipe needs a free name. In the second round the ref's own file stands there; in the
        // first there is nothing, and remove just returns false.
        fs::remove(root_ / ".git" / place);
        const fs::path pipe = test::make_fifo(root_ / ".git" / place);
        // The watch begins before the action, so that an opening during it is seen.
        test::PipeWatch watch(pipe);
        const std::string said = test::error_of([&] { (void)ide_git_file_action(root_, "a.txt", GitFileAction::Stage); });
        // The message must name the pipe by its full path, so the user can tell which file to
        // remove.
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git status would wait on it"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        // The pipe goes first, as git would otherwise meet it when it writes the ref. Restoring
        // the ref leaves each round with just its own pipe.
        fs::remove(pipe);
        repo_->git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    }
}

TEST_F(StagingTest, ModesFollowGitWhereTheWorkingTreeIsNotBelieved) {
    // The link is committed while links are still believed, so the index has it as one. After the
    // settings change, that entry is the one sign that `ln` is a link.
    fs::create_symlink("target", root_ / "ln");
    repo_->git({"add", "ln"});
    repo_->git({"commit", "-q", "-m", "link"});
    repo_->git({"config", "core.filemode", "false"});
    repo_->git({"config", "core.symlinks", "false"});
    // Puts a plain file in the link's place, with the target as its text, which is how git checks
    // out a link when core.symlinks is false.
    fs::remove(root_ / "ln");
    test::write_file(root_ / "ln", "elsewhere");
    test::write_file(root_ / "run.sh", "#!/bin/sh\n");
    // With core.filemode off git ignores this bit, so run.sh must still be staged as 100644.
    fs::permissions(root_ / "run.sh", fs::perms::owner_exec, fs::perm_options::add);

    act("run.sh", GitFileAction::Stage);
    act("ln", GitFileAction::Stage);
    // Git computes the blob names from the files, so the expected listing needs no fixed hashes
    // and also checks the staged content.
    const std::string blob_ln = test::trimmed(repo_->git({"hash-object", "-w", "ln"}));
    const std::string blob_run = test::trimmed(repo_->git({"hash-object", "-w", "run.sh"}));
    // Each entry is mode, blob, stage number and path. 120000 is a link and 100644 a file that is
    // not executable; stage 0 means no conflict.
    EXPECT_EQ(repo_->git({"ls-files", "-s"}), "120000 " + blob_ln + " 0\tln\n100644 " + blob_run + " 0\trun.sh\n");
}

TEST_F(StagingTest, PathsAreLiteralNotPatterns) {
    repo_->commit_file("src/a.ts", "a\n", "first");
    test::write_file(root_ / "src/a.ts", "changed\n");
    // As a pattern this name would match src/a.ts too, which is changed and so would be staged
    // along with it.
    test::write_file(root_ / "src/*.ts", "star\n");
    auto star = act("src/*.ts", GitFileAction::Stage);
    EXPECT_EQ(star.index_status, "added");
    EXPECT_EQ(star.raw, "A  src/*.ts");
    // Just the file with the star in its name is staged; the change to src/a.ts stays out of the
    // index.
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "src/*.ts\n");
}

TEST_F(StagingTest, BothAddedIsAConflict) {
    repo_->commit_file("base.txt", "b\n", "base");
    repo_->git({"checkout", "-q", "-b", "other"});
    // The same new path gets different content on each branch and is not in their common commit,
    // so git has no base to merge from.
    repo_->commit_file("both.txt", "theirs\n", "theirs");
    repo_->git({"checkout", "-q", "main"});
    repo_->commit_file("both.txt", "ours\n", "ours");
    // The merge has to stop with the conflict; if it went through, the status below would be about
    // something else.
    EXPECT_NE(repo_->git_result({"merge", "-q", "other"}).exit_code, 0);
    auto both = ide_git_file_status(root_, "both.txt", "stage").status;
    EXPECT_EQ(both.raw, "AA both.txt");
    // Neither column is a `U`, and yet the pair `AA` means a conflict and not a staged addition.
    EXPECT_EQ(both.status, "conflicted");
}

TEST_F(StagingTest, AGitPlantedInTheRepositoryNeverRuns) {
    // Outside the repository, so that the planted script's trace is not itself a change in the
    // tree under test.
    const fs::path marker = env_.root() / "planted-ran";
    for (const char* where : {"git", "bin/git"}) {
        // The script succeeds without doing any work, so a run would show both in the marker and
        // in the missing index entry.
        test::write_file(root_ / where, "#!/bin/sh\ntouch " + marker.string() + "\nexit 0\n");
        fs::permissions(root_ / where, fs::perms(0755));
    }
    test::write_file(root_ / "f.txt", "x\n");
    const std::string saved_path = std::getenv("PATH");
    // The working directory belongs to the whole process, so it is kept here and put back right
    // after the action.
    const fs::path saved_cwd = fs::current_path();
    // Empty and relative entries, and the repository's own folders, come first.
    env_.set("PATH", ":.:bin:" + root_.string() + ":" + (root_ / "bin").string() + ":" + saved_path);
    // Makes the empty entry, `.` and `bin` point into the repository, where the planted files are;
    // from another folder they would lead elsewhere.
    fs::current_path(root_);
    auto status = ide_git_file_action(root_, "f.txt", GitFileAction::Stage);
    fs::current_path(saved_cwd);
    // The file was really staged, so a git further along PATH was found after the planted ones had
    // been passed over.
    EXPECT_EQ(status.status.index_status, "added");
    EXPECT_FALSE(fs::exists(marker));

    // With no git outside the repository there is nothing to run.
    env_.set("PATH", root_.string());
    // The only entry does hold an executable called git, but it is the repository's own. It is
    // passed over and the failure is the one for a program that was not found.
    EXPECT_EQ(test::error_of([&] { ide_git_file_status(root_, "f.txt", "stage"); }),
              "io error: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(marker));
}

TEST(PorcelainLines, ClassifyByTheirTwoColumns) {
    struct Case {
        std::string line, status, index, worktree;
    };
    // The two columns are index and working tree. `UU`, `DD` and, in the test above, `AA` are
    // conflicts as pairs, although a single `D` or `A` is a plain change. The last row is a line
    // with one character: an unknown letter counts as staged with index "unknown", and the missing
    // second column reads as clean.
    for (const Case& c : std::vector<Case>{
             {"", "clean", "clean", "clean"},
             {"?? a", "untracked", "untracked", "untracked"},
             {"!! a", "ignored", "ignored", "ignored"},
             {"M  a", "staged", "modified", "clean"},
             {" M a", "unstaged", "clean", "modified"},
             {"MM a", "staged_and_unstaged", "modified", "modified"},
             {"UU a", "conflicted", "unmerged", "unmerged"},
             {"DD a", "conflicted", "deleted", "deleted"},
             {"R  a -> b", "staged", "renamed", "clean"},
             {"X", "staged", "unknown", "clean"},
         }) {
        // The path is passed beside the line, so a rename line such as `R  a -> b` is classified
        // without taking the path from it.
        auto s = classify_porcelain_line("/r", "a", c.line);
        EXPECT_EQ(s.status, c.status) << c.line;
        EXPECT_EQ(s.index_status, c.index) << c.line;
        EXPECT_EQ(s.worktree_status, c.worktree) << c.line;
        EXPECT_EQ(s.raw, c.line);
    }
}

}  // namespace
}  // namespace qm::ide
