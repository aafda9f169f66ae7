// The raw git command through the dispatcher: what it refuses before git runs, what it runs, and
// that git's own failures come back as output.
#include "features/repo/raw_git/commands/raw_git_command.hpp"

#include <gtest/gtest.h>

#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "command_call.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "work_tree_shape.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::failure;
using test::GitRepo;
using test::result;
using test::TempDir;

struct Repo {
    TempDir dir{"qm-raw"};
    GitRepo repo{dir.path() / "repo"};
    Repo() { repo.commit_file("f.txt", "one\n", "first"); }
    std::string path() const { return repo.path().string(); }
};

TEST(RawGitCommand, RefusalsComeBeforeGitRuns) {
    Repo r;
    r.repo.commit_file("g.txt", "g\n", "second");
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{}, "invalid argument: no git command was given"},
        {{"status"}, "invalid argument: git status cannot be run from here"},
        {{"stash"}, "invalid argument: git stash cannot be run from here"},
        {{"Diff"}, "invalid argument: git Diff cannot be run from here"},
        {{"-c", "core.pager=touch PWNED", "diff"}, "invalid argument: git -c cannot be run from here"},
        {{"rebase", "-i", "--exec", "touch PWNED", "HEAD~1"}, "invalid argument: the git option --exec is not allowed here"},
        {{"rebase", "--exe=touch PWNED", "HEAD~1"}, "invalid argument: the git option --exe=touch PWNED is not allowed here"},
        {{"rebase", "-ixtouch PWNED", "HEAD~1"}, "invalid argument: the git option -ixtouch PWNED is not allowed here"},
        {{"diff", "--out=PWNED"}, "invalid argument: the git option --out=PWNED is not allowed here"},
        {{"archive", "-o", "PWNED", "HEAD"}, "invalid argument: the git option -o is not allowed here"},
        {{"merge", "-s", "ours", "main"}, "invalid argument: the git option -s is not allowed here"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure("repo_run_raw", {{"path", r.path()}, {"args", c.args}}), c.text);
    EXPECT_FALSE(fs::exists(r.repo.path() / "PWNED"));
    EXPECT_EQ(r.repo.git({"rev-list", "--count", "HEAD"}), "2\n");
}

TEST(RawGitCommand, RunsAndAnswersGitsOutputWhateverItsExitCode) {
    Repo r;
    r.repo.write("f.txt", "two\n");
    auto diff = result("repo_run_raw", {{"path", r.path()}, {"args", {"diff", "--exit-code", "--stat"}}});
    EXPECT_EQ(diff["exit_code"], 1);
    EXPECT_NE(diff["stdout"].get<std::string>().find("f.txt"), std::string::npos);
    EXPECT_EQ(diff["command"], "git diff --exit-code --stat");

    // After "--" nothing is looked at: "--exec" is a path here, which git does not know.
    auto checkout = result("repo_run_raw", {{"path", r.path()}, {"args", {"checkout", "--", "--exec"}}});
    EXPECT_NE(checkout["exit_code"], 0);
    EXPECT_EQ(checkout["command"], "git checkout -- --exec");

    auto branch = result("repo_run_raw", {{"path", r.path()}, {"args", {"branch", "topic"}}});
    EXPECT_EQ(branch["exit_code"], 0);
    EXPECT_EQ(r.repo.git({"branch", "--list", "topic"}), "  topic\n");
}

// A branch the user lists beside a named pipe among the branches (which git's list would wait on
// for ever) is refused at once, naming the pipe; a branch made beside it, which reads only its
// own name, is made.
TEST(RawGitCommand, AListThatWouldWaitOnAPipeAmongTheBranchesIsRefusedAtOnce) {
    Repo r;
    const fs::path pipe = test::make_fifo(r.repo.path() / ".git/refs/heads/pipe");
    test::PipeWatch watch(pipe);
    for (const std::vector<std::string> args : {std::vector<std::string>{"branch", "--list"}, {"branch"}}) {
        const std::string text = test::without_hanging(
            {pipe}, [&] { return failure("repo_run_raw", {{"path", r.path()}, {"args", args}}); });
        EXPECT_EQ(text, "git error: " + pipe.string() +
                            " is not a regular file but a named pipe. git branch would wait on it for ever, so it is "
                            "not run; remove it.");
    }
    auto made = test::without_hanging(
        {pipe}, [&] { return result("repo_run_raw", {{"path", r.path()}, {"args", {"branch", "topic"}}}); });
    EXPECT_EQ(made["exit_code"], 0);
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
}

// The merge the front end sends after a pull it must finish (the fetched upstream, no editor) is
// landed by the work tree's writer, answered as git answers it; a form the writer does not take
// (a strategy option it does not follow, the subtree shift) is git's own merge.
TEST(RawGitCommand, MergesTheUpstreamThroughTheWorkTreeWriter) {
    TempDir dir{"qm-raw-merge"};
    test::UpstreamAhead up(dir.path());
    up.work.git({"fetch", "-q"});
    const std::string path = up.work.path().string();
    {
        test::MergeWatch watch;
        auto merged = result("repo_run_raw", {{"path", path}, {"args", {"merge", "--no-edit", "@{upstream}"}}});
        EXPECT_EQ(merged["exit_code"], 0) << merged.dump();
        EXPECT_NE(merged["stdout"].get<std::string>().find("Fast-forward"), std::string::npos) << merged.dump();
        EXPECT_EQ(merged["command"], "git merge --no-edit @{upstream}");
        EXPECT_EQ(watch.calls(), "");
    }
    EXPECT_EQ(test::trimmed(up.work.git({"rev-parse", "HEAD"})), up.upstream);
    EXPECT_EQ(test::read_file(up.work.path() / "f"), "1\nupstream\n3\n");
    EXPECT_EQ(up.work.git({"status", "--porcelain"}), "");

    test::MergeWatch watch;
    auto by_git = result("repo_run_raw", {{"path", path}, {"args", {"merge", "-Xsubtree", "@{upstream}"}}});
    EXPECT_EQ(by_git["stdout"], "Already up to date.\n");
    EXPECT_EQ(watch.calls(), "merge -Xsubtree @{upstream}\n");
}

// A folder renamed on one side takes along what the other side adds in it: src/d/w.txt lands as
// src/e/w.txt where main made src/d src/e, and a revert of src/d/z.txt's deletion brings it back
// as src/e/z.txt. With an untracked file standing at each and src/e's .gitignore a named pipe,
// git's own check of the way would read the pipe: the window's merge, cherry-pick, revert and
// rebase answer without opening it (refused naming it, or the writer's own answer of the way),
// and leave HEAD where it was.
TEST(RawGitCommand, AFolderRenamedNeverLetsAStepWaitOnAPipeWhereItTakesAFile) {
    const std::vector<std::string> runs[] = {{"merge", "--no-edit", "side"},
                                             {"cherry-pick", "side"},
                                             {"revert", "--no-edit", "HEAD~1"},
                                             {"rebase", "main", "side"},
                                             {"rebase", "--onto", "main", "main~2", "side"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0] + " " + args.back());
        TempDir dir{"qm-raw-renamed"};
        GitRepo repo{dir.path() / "repo"};
        repo.commit_file("src/d/k.txt", "k\nk\nk\n", "k");
        repo.commit_file("src/d/z.txt", "z\nz\nz\n", "z");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commit_file("src/d/w.txt", "theirs\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.git({"rm", "-q", "src/d/z.txt"});
        repo.git({"commit", "-q", "-m", "no z"});
        repo.git({"mv", "src/d", "src/e"});
        repo.git({"commit", "-q", "-m", "renamed"});
        repo.write("src/e/w.txt", "mine\n");
        repo.write("src/e/z.txt", "mine\n");
        const std::string head = repo.git({"rev-parse", "HEAD"});
        const fs::path pipe = test::make_fifo(repo.path() / "src/e/.gitignore");
        test::PipeWatch watch(pipe);
        const auto answer = test::call("repo_run_raw", {{"path", repo.path().string()}, {"args", args}});
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), head);
        EXPECT_EQ(test::read_file(repo.path() / "src/e/w.txt"), "mine\n");
        if (!answer.ok) {
            const std::string text = answer.value().get<std::string>();
            EXPECT_EQ(text.find("git error: " + pipe.string() + " is not a regular file but a named pipe. git " + args[0] + " "), 0u)
                << text;
        } else {
            EXPECT_NE(answer.value()["exit_code"], 0) << answer.value().dump();
            EXPECT_NE(answer.value().dump().find("would be overwritten"), std::string::npos) << answer.value().dump();
        }
    }
}

// With no policy file, force-pushes to protected branches such as main are refused: every
// spelling of a force-push meets the gate before git runs, and the gate's text is the answer.
TEST(RawGitCommand, PushesPassThePushGate) {
    Repo r;
    TempDir remote_dir{"qm-raw-remote"};
    GitRepo remote(remote_dir.path() / "remote.git", /*bare=*/true);
    r.repo.git({"remote", "add", "origin", remote.path().string()});
    auto push = result("repo_run_raw", {{"path", r.path()}, {"args", {"push", "origin", "main"}}});
    EXPECT_EQ(push["exit_code"], 0) << push.dump();
    EXPECT_EQ(remote.git({"rev-parse", "main"}), r.repo.git({"rev-parse", "main"}));

    // Rewrite main locally; none of these may replace the remote's main.
    const std::string pushed = remote.git({"rev-parse", "main"});
    r.repo.git({"commit", "-q", "--amend", "-m", "rewritten"});
    const std::vector<std::vector<std::string>> forced = {
        {"push", "--force", "origin", "main"},
        {"push", "--force-with-lease", "origin", "main"},
        {"push", "-f", "origin", "main"},
        {"push", "-uf", "origin", "main"},
        {"push", "origin", "+main"},
        {"push", "origin", "+HEAD:refs/heads/main"},
        {"push", "--", "origin", "+main"},
    };
    for (const auto& args : forced) {
        std::string text = failure("repo_run_raw", {{"path", r.path()}, {"args", args}});
        EXPECT_TRUE(text.starts_with("push blocked by security policy: ")) << args.back() << ": " << text;
    }
    EXPECT_EQ(remote.git({"rev-parse", "main"}), pushed);
}

}  // namespace
}  // namespace qm::repo::commands
