// The headless driver told to end (SIGTERM, SIGINT, SIGHUP) while it holds a repository's index:
// it ends the children it started, takes away the lock files it made, and dies of the signal,
// so the next git in that repository runs. Real processes throughout: the driver, git and a
// hook that holds the commit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/process.hpp"
#include "git_repo.hpp"
#include "held_commit.hpp"
#include "held_open.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"
#include "upstream_repos.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The driver started as a program with these arguments (and environment entries); its output is
// not read (it fits the pipes' buffers).
std::unique_ptr<process::PipedChild> start_driver(const std::vector<std::string>& args,
                                                  std::map<std::string, std::optional<std::string>> env = {}) {
    process::Command command;
    command.program = invoke_program().string();
    command.args = args;
    command.env = std::move(env);
    auto started = process::PipedChild::start(command);
    if (!started) throw std::runtime_error("cannot start the driver");
    return std::move(*started);
}

// How the driver ended, waiting a bounded time; nothing when it still runs then (it is killed).
std::optional<process::ExitStatus> ending_of(process::PipedChild& driver) {
    std::optional<process::ExitStatus> ended;
    eventually([&] {
        auto polled = driver.try_wait();
        if (polled && *polled) ended = **polled;
        return ended.has_value();
    });
    if (!ended) driver.kill_group();
    return ended;
}

std::string commit_args(const fs::path& repo) {
    return Json{{"path", repo.string()}, {"message", "two"}}.dump();
}

// Each signal ends a one-command run whose commit waits on its hook; a hook deaf to SIGTERM is
// killed all the same once the grace has passed.
TEST(SignalEnding, ARunHoldingTheIndexEndsOfTheSignalAndLeavesNoLockNorChild) {
    const struct {
        const char* what;
        int signal;
        std::string hook_prologue;
    } rows[] = {
        {"SIGTERM", SIGTERM, ""},
        {"SIGINT", SIGINT, ""},
        {"SIGHUP", SIGHUP, ""},
        {"SIGTERM, the hook ignoring it", SIGTERM, "trap '' TERM"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempEnv env;
        const HeldCommit held(env.root(), row.hook_prologue);
        auto driver = start_driver({"repo_commit", commit_args(held.repo->path())});
        const pid_t group = held.hook_group();
        ASSERT_NE(group, 0) << "the hook did not start";
        ASSERT_EQ(lock_files(held.git_dir()).empty(), false) << "the index is not held";

        ::kill(driver->pid(), row.signal);
        const auto ended = ending_of(*driver);
        ASSERT_TRUE(ended) << "the driver did not end";
        EXPECT_EQ(ended->signal, row.signal) << "exit code " << ended->exit_code.value_or(-1);
        held.expect_free_after_ending(group);
    }
}

// A tag deleted beside a reference-transaction hook holds the packed refs' lock (and the new file
// beside it) while the hook runs: both go with the run.
TEST(SignalEnding, ATagDeletionHeldByItsHookLeavesNoPackedRefsLock) {
    TempEnv env;
    GitRepo repo(env.root() / "repo");
    repo.commit_file("f.txt", "one\n", "one");
    repo.git({"tag", "v1"});
    repo.git({"pack-refs", "--all"});
    const fs::path started = env.root() / "started", after = env.root() / "after";
    const fs::path hook = repo.path() / ".git/hooks/reference-transaction";
    write_file(hook, "#!/bin/sh\ncat >/dev/null\n[ \"$1\" = prepared ] || exit 0\necho $$ > '" + started.string() +
                         ".part'\nmv '" + started.string() + ".part' '" + started.string() + "'\nsleep 3\necho done > '" +
                         after.string() + "'\n");
    ::chmod(hook.c_str(), 0755);
    auto driver = start_driver({"repo_tag_delete", Json{{"path", repo.path().string()}, {"name", "v1"}}.dump()});
    ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << "the hook did not start";
    const pid_t group = ::getpgid(static_cast<pid_t>(std::stol(read_file(started))));
    ASSERT_TRUE(fs::exists(repo.path() / ".git/packed-refs.lock")) << "the packed refs are not held";

    ::kill(driver->pid(), SIGTERM);
    const auto ended = ending_of(*driver);
    ASSERT_TRUE(ended) << "the driver did not end";
    EXPECT_EQ(ended->signal, SIGTERM) << "exit code " << ended->exit_code.value_or(-1);
    EXPECT_FALSE(fs::exists(repo.path() / ".git/packed-refs.lock"));
    EXPECT_FALSE(fs::exists(repo.path() / ".git/packed-refs.new"));
    EXPECT_TRUE(eventually([&] { return !group_alive(group); })) << "the hook's process group still runs";
    EXPECT_FALSE(fs::exists(after)) << "the hook went on past the end";
    fs::remove(hook);
    EXPECT_EQ(repo.git({"tag", "-l"}), "v1\n");
    const CommandResult deleted = run_command({"git", "tag", "-d", "v1"}, repo.path());
    EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
}

// A hook at `hook` that, where the shell test `when` holds, tells it started (its process id in
// `started`), waits, and then leaves `after`.
void holding_hook(const fs::path& hook, const std::string& when, const fs::path& started, const fs::path& after) {
    write_file(hook, "#!/bin/sh\n" + when + " || exit 0\necho $$ > '" + started.string() + ".part'\nmv '" +
                         started.string() + ".part' '" + started.string() + "'\nsleep 3\necho done > '" +
                         after.string() + "'\n");
    ::chmod(hook.c_str(), 0755);
}

// The names in the Git folder `git_dir` that only a run holding it makes: the index's lock files,
// rerere's lock and the program's own temporaries.
std::vector<std::string> held_names(const fs::path& git_dir) {
    std::vector<std::string> found = lock_files(git_dir);
    for (const auto& entry : fs::directory_iterator(git_dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "MERGE_RR.lock" || name.ends_with(".qm-tmp")) found.push_back(name);
    }
    return found;
}

// A run held by a hook it started itself, while it holds files of its own in the Git folder or
// once it has let them go: it dies of the signal (its command, answered once the hook was ended,
// does not exit first with a status of its own), each of its files goes with it, and git works
// there again. `scene` makes the repository at `repo` with `hook` (held while the shell test `when`
// holds) and answers the driver's arguments; `check` is the git command that refuses while one of
// the run's files stands; `linger` widens the moment between the ending's removals and its death.
TEST(SignalEnding, ARunHeldByItsHookDiesOfTheSignalAndLeavesNothingOfItsOwn) {
    const struct {
        const char* what;
        const char* hook;
        std::string when;
        std::function<std::vector<std::string>(const fs::path& root, const fs::path& repo)> scene;
        std::vector<std::string> check;
        std::string linger;
    } rows[] = {
        // The index already in place as the hook runs: the command answers as soon as it is ended.
        {"a staging, held by post-index-change",
         "post-index-change",
         "true",
         [](const fs::path&, const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             r.write("f.txt", "one\ntwo\n");
             return std::vector<std::string>{"repo_stage", Json{{"path", repo.string()}, {"files", {"f.txt"}}}.dump()};
         },
         {"git", "add", "f.txt"},
         "1000"},
        // The merge commit of a pull, its message in MERGE_MSG.
        {"a pull's merge commit, held by prepare-commit-msg",
         "prepare-commit-msg",
         "true",
         [](const fs::path& root, const fs::path& repo) {
             UpstreamRepos upstream(root / "upstream");
             GitRepo work = upstream.clone(repo);
             upstream.pusher().commit_file("b.txt", "b\n", "theirs");
             upstream.pusher().git({"push", "-q", "origin", "main"});
             work.commit_file("c.txt", "c\n", "ours");
             work.git({"config", "pull.rebase", "false"});
             return std::vector<std::string>{
                 "repo_pull", Json{{"path", repo.string()}, {"opts", {{"ff_only", false}, {"rebase", false}}}}.dump()};
         },
         {"git", "merge", "--abort"},
         ""},
        // A conflict whose resolution rerere recorded, replayed and staged: git's rerere holds its
        // lock while the index is written and its hook runs, and puts MERGE_RR in place after.
        {"a merge replaying rerere's resolution, held by post-index-change under rerere's lock",
         "post-index-change",
         "[ -e .git/MERGE_RR.lock ]",
         [](const fs::path&, const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f", "1\n2\n3\n", "base");
             r.git({"checkout", "-q", "-b", "feature"});
             r.commit_file("f", "1\nB\n3\n", "feature");
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "1\nM\n3\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             r.git({"config", "rerere.autoUpdate", "true"});
             (void)r.git_result({"merge", "feature"});
             r.write("f", "1\nresolved\n3\n");
             r.git({"add", "f"});
             r.git({"commit", "-q", "--no-edit"});
             r.git({"reset", "-q", "--hard", "HEAD~1"});
             return std::vector<std::string>{
                 "repo_run_raw", Json{{"path", repo.string()}, {"args", {"merge", "feature"}}}.dump()};
         },
         {"git", "rerere"},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempEnv env;
        const fs::path repo = env.root() / "repo", started = env.root() / "started", after = env.root() / "after";
        const std::vector<std::string> args = row.scene(env.root(), repo);
        const fs::path hook = repo / ".git/hooks" / row.hook;
        holding_hook(hook, row.when, started, after);
        std::map<std::string, std::optional<std::string>> linger;
        if (!row.linger.empty()) linger["QVX_TEST_SIGNAL_ENDING_LINGER_MS"] = row.linger;
        auto driver = start_driver(args, linger);
        ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << "the hook did not start";
        const pid_t group = ::getpgid(static_cast<pid_t>(std::stol(read_file(started))));

        ::kill(driver->pid(), SIGTERM);
        const auto ended = ending_of(*driver);
        ASSERT_TRUE(ended) << "the driver did not end";
        EXPECT_EQ(ended->signal, SIGTERM) << "exit code " << ended->exit_code.value_or(-1);
        EXPECT_EQ(held_names(repo / ".git"), std::vector<std::string>{});
        EXPECT_TRUE(eventually([&] { return !group_alive(group); })) << "the hook's process group still runs";
        EXPECT_FALSE(fs::exists(after)) << "the hook went on past the end";
        fs::remove(hook);
        const CommandResult checked = run_command(row.check, repo);
        EXPECT_EQ(checked.exit_code, 0) << checked.err;
        const CommandResult status = run_command({"git", "status", "--porcelain"}, repo);
        EXPECT_EQ(status.exit_code, 0) << status.err;
    }
}

// The driver's own write of the index (its staging, through the library) coming after the ending
// took index.lock away, in the moment before the process dies (widened for the test by
// QVX_TEST_SIGNAL_ENDING_LINGER_MS): it must not put the lock back. A file under a filter driver,
// racily clean, is hashed by a git child as the staging writes the index; the filter leaves a
// process of its own session holding that child's standard error, so the staging goes on only once
// the test lets that process go, after the ending has ended the child and removed the lock.
TEST(SignalEnding, AnIndexWriteOfTheProgramAfterTheEndingBeganPutsNoLockBack) {
    TempEnv env;
    GitRepo repo(env.root() / "repo");
    const fs::path arm = env.root() / "arm", started = env.root() / "started", release = env.root() / "release";
    const fs::path filter = env.root() / "hold-filter.sh";
    write_file(filter, "#!/bin/sh\ncat\n[ -e '" + arm.string() + "' ] || exit 0\nrm -f '" + arm.string() +
                           "'\nsetsid sh -c 'while [ ! -e \"" + release.string() +
                           "\" ]; do sleep 0.02; done' </dev/null >/dev/null &\necho $$ > '" + started.string() +
                           ".part'\nmv '" + started.string() + ".part' '" + started.string() + "'\nexec sleep 30\n");
    ::chmod(filter.c_str(), 0755);
    repo.git({"config", "filter.hold.clean", filter.string()});
    repo.write(".gitattributes", "a.bin filter=hold\n");
    repo.write("a.bin", "held\n");
    // An hour ahead: recorded in the second of the index or later, the entry is racily clean.
    const struct timespec ahead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (repo.path() / "a.bin").c_str(), ahead, 0), 0);
    repo.git({"add", ".gitattributes", "a.bin"});
    repo.commit_file("e.txt", "one\n", "one");
    repo.write("e.txt", "one\ntwo\n");
    write_file(arm, "");

    auto driver = start_driver({"repo_stage", Json{{"path", repo.path().string()}, {"files", {"e.txt"}}}.dump()},
                               {{"QVX_TEST_SIGNAL_ENDING_LINGER_MS", "3000"}});
    ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << "the filter did not start";
    ASSERT_TRUE(fs::exists(repo.path() / ".git/index.lock")) << "the index is not held";

    ::kill(driver->pid(), SIGTERM);
    const bool taken_away = eventually([&] { return !fs::exists(repo.path() / ".git/index.lock"); });
    write_file(release, "");
    ASSERT_TRUE(taken_away) << "the ending did not take index.lock away";
    const auto ended = ending_of(*driver);
    ASSERT_TRUE(ended) << "the driver did not end";
    EXPECT_EQ(ended->signal, SIGTERM) << "exit code " << ended->exit_code.value_or(-1);
    EXPECT_EQ(lock_files(repo.path() / ".git"), std::vector<std::string>{});
    const CommandResult staged = run_command({"git", "add", "e.txt"}, repo.path());
    EXPECT_EQ(staged.exit_code, 0) << staged.err;
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "M  e.txt\n");
}

// The names in `folder` that `matches` accepts.
std::vector<std::string> names_in(const fs::path& folder, const std::function<bool(const std::string&)>& matches) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (matches(entry.path().filename().string())) found.push_back(entry.path().filename().string());
    return found;
}

// A file held at the moment the program opens it, anew and empty, in a place where it must not
// stay: a temporary sibling before its rename, a library's lock before its write, a plan handed to
// git. The run is told to end while the open is held; it may die at once (it must have taken the
// file away first) or wait for the open to go on (it must then take the file away, or put it in
// place whole, before it dies). `scene` makes the repository at `repo` and answers the driver's
// arguments and the folders to watch; `held` tells the file whose open is held; `left` answers
// what the run left behind that must not stand (the held file, a temporary, a partial image).
TEST(SignalEnding, AFileTheRunMadeAndHadNotPutInPlaceGoesWithIt) {
    struct Scene {
        std::vector<std::string> args;
        std::vector<fs::path> watched;
    };
    using Matches = std::function<bool(const std::string&)>;
    const auto temporary_of = [](std::string leaf) {
        return [leaf](const std::string& n) { return n.starts_with("." + leaf + ".") && n.ends_with(".tmp"); };
    };
    const auto qvx_temporary = [](const std::string& n) { return n.starts_with("f.txt.qvx-tmp-"); };
    // What a file replaced whole holds: its old text, or its new one, and no temporary beside it.
    const auto whole_or_old = [](fs::path file, std::string old_text, std::string new_text, Matches temporary) {
        return [=](const fs::path&) {
            std::vector<std::string> left = names_in(file.parent_path(), temporary);
            const std::string now = read_file(file);
            if (now != old_text && now != new_text) left.push_back(file.filename().string() + " holds " + now);
            return left;
        };
    };
    const struct {
        const char* what;
        std::function<Scene(const fs::path& repo)> scene;
        Matches held;
        std::function<std::vector<std::string>(const fs::path& repo)> left;
        std::string foreign;  // a file of this kind another process made, in the first folder watched
    } rows[] = {
        {"the new shared index of a staging that splits the index",
         [](const fs::path& repo) {
             GitRepo r(repo);
             // Older than the index: an entry that may be racily clean leaves the split to git.
             r.write("f.txt", "one\n");
             const struct timespec before[2] = {{::time(nullptr) - 100, 0}, {::time(nullptr) - 100, 0}};
             ::utimensat(AT_FDCWD, (repo / "f.txt").c_str(), before, 0);
             r.git({"add", "f.txt"});
             r.git({"commit", "-q", "-m", "one"});
             r.git({"config", "core.splitIndex", "true"});
             // The staging splits the index itself beside the hook.
             write_file(repo / ".git/hooks/post-index-change", "#!/bin/sh\nexit 0\n");
             ::chmod((repo / ".git/hooks/post-index-change").c_str(), 0755);
             r.write("f.txt", "one\ntwo\n");
             ::utimensat(AT_FDCWD, (repo / "f.txt").c_str(), before, 0);
             return Scene{{"repo_stage", Json{{"path", repo.string()}, {"files", {"f.txt"}}}.dump()}, {repo / ".git"}};
         },
         [](const std::string& n) { return n.starts_with("sharedindex_"); },
         [](const fs::path& repo) {
             std::vector<std::string> left =
                 names_in(repo / ".git", [](const std::string& n) { return n.starts_with("sharedindex_"); });
             const CommandResult status = run_command({"git", "status", "--porcelain"}, repo);
             if (status.exit_code != 0) left.push_back(status.err);
             return left;
         },
         "sharedindex_0badf00d"},
        {"a managed hook written through a temporary in the hooks folder",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             return Scene{{"managed_git_hook_install",
                           Json{{"repo", repo.string()}, {"hook", "pre-commit"}, {"command", "exit 0"}}.dump()},
                          {repo / ".git/hooks"}};
         },
         temporary_of("pre-commit"),
         [=](const fs::path& repo) { return names_in(repo / ".git/hooks", temporary_of("pre-commit")); },
         ".pre-commit.0123456789abcdef0123456789abcdef.tmp"},
        {"a file rewritten by a refactor across repositories",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "old name\n", "one");
             return Scene{{"multi_repo_refactor_apply",
                           Json{{"repos", {repo.string()}}, {"find", "old"}, {"replace", "new"}}.dump()},
                          {repo}};
         },
         temporary_of("f.txt"),
         [=](const fs::path& repo) {
             return whole_or_old(repo / "f.txt", "old name\n", "new name\n", temporary_of("f.txt"))(repo);
         },
         ".f.txt.0123456789abcdef0123456789abcdef.tmp"},
        {"a file the IDE saves over",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             return Scene{{"ide_create_file", Json{{"repoPath", repo.string()},
                                                   {"relPath", "f.txt"},
                                                   {"content", "saved\n"},
                                                   {"overwrite", true}}
                                                  .dump()},
                          {repo}};
         },
         qvx_temporary,
         [=](const fs::path& repo) { return whole_or_old(repo / "f.txt", "one\n", "saved\n", qvx_temporary)(repo); },
         "f.txt.qvx-tmp-0123456789abcdef0123456789abcdef"},
        {"a file the editor saves",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             return Scene{{"editor_save", Json{{"repoPath", repo.string()},
                                               {"relPath", "f.txt"},
                                               {"content", "saved\n"},
                                               {"eol", "lf"},
                                               {"hasBom", false},
                                               {"mode", nullptr}}
                                              .dump()},
                          {repo}};
         },
         qvx_temporary,
         [=](const fs::path& repo) { return whole_or_old(repo / "f.txt", "one\n", "saved\n", qvx_temporary)(repo); },
         "f.txt.qvx-tmp-1000000000000000000"},
        {"the plan of a visual rebase handed to git",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             r.commit_file("g.txt", "two\n", "two");
             // A hook of git's rebase leaves the rebase to git, which reads the plan file.
             write_file(repo / ".git/hooks/pre-rebase", "#!/bin/sh\nexit 0\n");
             ::chmod((repo / ".git/hooks/pre-rebase").c_str(), 0755);
             const std::string head = trimmed(r.git({"rev-parse", "HEAD"}));
             const Json req = {{"path", repo.string()},
                               {"base", "HEAD~1"},
                               {"entries", {{{"action", "pick"}, {"oid", head}}}}};
             return Scene{{"viz_rebase_apply", Json{{"req", req}}.dump()}, {repo / ".git"}};
         },
         [](const std::string& n) { return n.starts_with("qvx-visual-rebase-todo-"); },
         [](const fs::path& repo) {
             return names_in(repo / ".git", [](const std::string& n) { return n.starts_with("qvx-visual-rebase-todo-"); });
         },
         "qvx-visual-rebase-todo-1-1-1.txt"},
        {"a conflict's preimage that rerere records",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f", "1\n2\n3\n", "base");
             r.git({"checkout", "-q", "-b", "feature"});
             r.commit_file("f", "1\nB\n3\n", "feature");
             r.git({"checkout", "-q", "main"});
             r.commit_file("f", "1\nM\n3\n", "main");
             r.git({"config", "rerere.enabled", "true"});
             // git's own merge names the conflict's folder and records its preimage, the
             // image the run must leave whole or not at all; the folder is kept, empty.
             (void)r.git_result({"merge", "feature"});
             const std::vector<std::string> ids = names_in(repo / ".git/rr-cache", [](const std::string&) { return true; });
             if (ids.size() != 1) throw std::runtime_error("git recorded no conflict");
             write_file(repo.parent_path() / "preimage", read_file(repo / ".git/rr-cache" / ids[0] / "preimage"));
             write_file(repo.parent_path() / "id", ids[0]);
             r.git({"merge", "--abort"});
             fs::create_directories(repo / ".git/rr-cache" / ids[0]);
             for (const auto& entry : fs::directory_iterator(repo / ".git/rr-cache" / ids[0])) fs::remove(entry.path());
             return Scene{{"repo_run_raw", Json{{"path", repo.string()}, {"args", {"merge", "feature"}}}.dump()},
                          {repo / ".git/rr-cache", repo / ".git/rr-cache" / ids[0]}};
         },
         [](const std::string& n) { return n == "preimage" || (n.starts_with(".preimage.") && n.ends_with(".tmp")); },
         [](const fs::path& repo) {
             const fs::path cache = repo / ".git/rr-cache";
             std::vector<std::string> left = names_in(cache, [](const std::string& n) { return n.starts_with("."); });
             const fs::path image = cache / read_file(repo.parent_path() / "id") / "preimage";
             if (fs::exists(image) && read_file(image) != read_file(repo.parent_path() / "preimage"))
                 left.push_back("preimage holds " + read_file(image));
             return left;
         },
         ".preimage.0123456789abcdef0123456789abcdef.tmp"},
        {"a branch the library makes through its reference's lock",
         [](const fs::path& repo) {
             GitRepo r(repo);
             r.commit_file("f.txt", "one\n", "one");
             return Scene{{"create_branch_at_head", Json{{"path", repo.string()}, {"name", "topic"}}.dump()},
                          {repo / ".git/refs/heads"}};
         },
         [](const std::string& n) { return n == "topic.lock"; },
         [](const fs::path& repo) {
             std::vector<std::string> left =
                 names_in(repo / ".git/refs/heads", [](const std::string& n) { return n.ends_with(".lock"); });
             const CommandResult made = run_command({"git", "branch", "-f", "topic"}, repo);
             if (made.exit_code != 0) left.push_back(made.err);
             return left;
         },
         "other.lock"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempEnv env;
        const fs::path repo = env.root() / "repo";
        const Scene scene = row.scene(repo);
        // Another process's file of the same kind, which the ending must leave where it stands.
        const fs::path foreign = scene.watched.front() / row.foreign;
        write_file(foreign, "another process's\n");
        auto hold = HeldOpen::watch(scene.watched, invoke_program(),
                                    [&](const std::string& n) { return n != row.foreign && row.held(n); });
        if (!hold) GTEST_SKIP() << "opens cannot be held here (fanotify needs the privilege)";
        auto driver = start_driver(scene.args);
        const std::optional<std::string> held = hold->wait_held();
        ASSERT_TRUE(held) << "the file was not opened";

        ASSERT_TRUE(hold->signal_beside_held(driver->pid(), SIGTERM));
        // A run that does not wait for the open dies now; one that waits goes on once it is let go.
        std::optional<process::ExitStatus> ended;
        for (int i = 0; i < 100 && !ended; ++i) {
            auto polled = driver->try_wait();
            if (polled && *polled) ended = **polled;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        hold->let_go();
        if (!ended) ended = ending_of(*driver);
        ASSERT_TRUE(ended) << "the driver did not end";
        EXPECT_EQ(ended->signal, SIGTERM) << "exit code " << ended->exit_code.value_or(-1);
        ASSERT_TRUE(fs::exists(foreign)) << "another process's " << row.foreign << " was taken away";
        EXPECT_EQ(read_file(foreign), "another process's\n");
        fs::remove(foreign);
        EXPECT_EQ(row.left(repo), std::vector<std::string>{}) << "held: " << *held;
    }
}

// The next line the driver writes, waiting a bounded time; empty when none came.
std::string read_line(process::PipeEnd& out, std::string& pending) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pending.find('\n') == std::string::npos) {
        pollfd p{out.fd(), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char buf[4096];
        auto n = out.read_some(buf, sizeof buf);
        if (!n || *n == 0) return {};
        pending.append(buf, *n);
    }
    std::string line = pending.substr(0, pending.find('\n'));
    pending.erase(0, line.size() + 1);
    return line;
}

// In serve mode, with other requests beside the held commit: the index of a repository this run
// locked and let go before another process took it, and one another process held before the run
// began (the commit there waiting for it), keep that other process's lock.
TEST(SignalEnding, ServeLeavesTheLocksOfOtherProcessesWhereTheyStand) {
    TempEnv env;
    const HeldCommit held(env.root());
    GitRepo done(env.root() / "done"), waiting(env.root() / "waiting");
    for (GitRepo* repo : {&done, &waiting}) {
        repo->commit_file("f.txt", "one\n", "one");
        repo->write("f.txt", "one\ntwo\n");
        repo->git({"add", "f.txt"});
    }
    const std::string foreign = "held by another process\n";
    write_file(waiting.path() / ".git/index.lock", foreign);

    auto driver = start_driver({"--serve"});
    process::PipeEnd in = driver->take_stdin(), out = driver->take_stdout();
    auto request = [&](int id, const fs::path& repo) {
        const Json line = {{"cmd", "repo_commit"}, {"args", Json::parse(commit_args(repo))}, {"id", id}};
        return in.write_all(line.dump() + "\n", std::nullopt).has_value();
    };
    std::string pending;
    ASSERT_TRUE(request(1, done.path()));
    const std::string answer = read_line(out, pending);
    ASSERT_FALSE(answer.empty()) << "no answer to the first commit";
    EXPECT_EQ(Json::parse(answer)["ok"], true) << answer;
    write_file(done.path() / ".git/index.lock", foreign);
    ASSERT_TRUE(request(2, waiting.path()));
    ASSERT_TRUE(request(3, held.repo->path()));
    const pid_t group = held.hook_group();
    ASSERT_NE(group, 0) << "the hook did not start";

    ::kill(driver->pid(), SIGTERM);
    const auto ended = ending_of(*driver);
    ASSERT_TRUE(ended) << "the driver did not end";
    EXPECT_EQ(ended->signal, SIGTERM) << "exit code " << ended->exit_code.value_or(-1);
    EXPECT_EQ(read_file(done.path() / ".git/index.lock"), foreign);
    EXPECT_EQ(read_file(waiting.path() / ".git/index.lock"), foreign);
    EXPECT_EQ(lock_files(waiting.path() / ".git"), std::vector<std::string>{"index.lock"});
    held.expect_free_after_ending(group);
}

}  // namespace
}  // namespace qm::test
