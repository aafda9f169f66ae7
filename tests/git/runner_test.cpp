#include "git/runner.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/records/record.hpp"
#include "git/editor_scripts.hpp"
#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "silent_server.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::FakeGit;
using test::PipeWatch;
using test::ScopedVar;
using test::TempDir;

const std::string kReplacement = "\xEF\xBF\xBD";

// A plain folder to run in (the fake needs no repository).
struct Workdir {
    TempDir dir{"qm-runner"};
    std::string path() const { return dir.path().string(); }
};

TEST(Runner, ChildSeesTheFixedEnvironmentNoTerminalAndEmptyInput) {
    // What the parent has: an inherited variable, values the runner must replace, and the smoke
    // variable that must not open the repository-ownership check.
    ScopedVar inherited("QM_INHERITED", "kept");
    ScopedVar prompt("GIT_TERMINAL_PROMPT", "1");
    ScopedVar editor("EDITOR", "vim");
    ScopedVar smoke("QVX_SMOKE_CAP_DIR", "");
    std::string body;
    for (const char* v : {"GIT_OPTIONAL_LOCKS", "GIT_TERMINAL_PROMPT", "GCM_INTERACTIVE", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR", "EDITOR",
                          "VISUAL", "QM_INHERITED", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_PARAMETERS"}) {
        body += std::string("printf '%s\\n' \"") + v + "=${" + v + "-<unset>}\"\n";
    }
    body +=
        "printf 'stdin=%s\\n' \"$(wc -c)\"\n"
        "printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
        "if (: < /dev/tty) 2>/dev/null; then echo tty=yes; else echo tty=no; fi\n"
        "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
        "if [ \"$sid\" = \"$$\" ]; then echo session=own; else echo session=shared; fi\n";
    FakeGit fake(body);
    Workdir wd;

    GitOutput out = run_git(wd.path(), {"status"});

    const std::string editor_path = noop_editor_path();
    EXPECT_EQ(out.stdout, "GIT_OPTIONAL_LOCKS=0\nGIT_TERMINAL_PROMPT=0\nGCM_INTERACTIVE=Never\nGIT_EDITOR=" + editor_path +
                              "\nGIT_SEQUENCE_EDITOR=" + editor_path + "\nEDITOR=" + editor_path +
                              "\nVISUAL=" + editor_path +
                              "\nQM_INHERITED=kept\nGIT_CONFIG_COUNT=<unset>\nGIT_CONFIG_KEY_0=<unset>\n"
                              "GIT_CONFIG_PARAMETERS=<unset>\nstdin=0\ncwd=" +
                              fs::canonical(wd.dir.path()).string() + "\ntty=no\nsession=own\n");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.command, "git status");

    // The editor is the private no-op script in the user's cache folder.
    fs::path script = test::ProcessEnv::env().home() / ".cache/quillmoor/noop-editor";
    EXPECT_EQ(editor_path, script.string());
    EXPECT_EQ(test::read_file(script), "#!/bin/sh\nexit 0\n");
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(script.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Runner, GitStepsThatWantAnEditorCompleteUnattended) {
    TempDir dir("qm-runner-real");
    test::GitRepo repo(dir.path() / "r");
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"switch", "-q", "-c", "feature"});
    repo.commit_file("b.txt", "b\n", "on feature");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("c.txt", "c\n", "on main");

    // A merge told to open the editor keeps the message Git prepared.
    GitOutput merge = run_git(repo.path().string(), {"merge", "--edit", "--no-ff", "feature"});
    EXPECT_EQ(merge.exit_code, 0) << merge.stderr;
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'feature'\n");

    // An interactive rebase takes Git's own to-do list unchanged; amending keeps the message.
    repo.commit_file("d.txt", "d\n", "after merge");
    GitOutput rebase = run_git(repo.path().string(), {"rebase", "-i", "HEAD~1"});
    EXPECT_EQ(rebase.exit_code, 0) << rebase.stderr;
    GitOutput amend = run_git(repo.path().string(), {"commit", "--amend"});
    EXPECT_EQ(amend.exit_code, 0) << amend.stderr;
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "after merge\n");
}

TEST(Runner, ExitStatusSignalsAndUndecodableBytesAreResultsNotErrors) {
    const struct {
        std::string body;
        std::string out, err;
        std::optional<std::int32_t> exit_code;
    } cases[] = {
        {"printf out; printf err >&2; exit 3\n", "out", "err", 3},
        {"printf 'before '; printf 'late' >&2; kill -KILL $$\n", "before ", "late", std::nullopt},
        {"printf '\\377ok'; printf 'x\\377\\376' >&2\n", kReplacement + "ok", "x" + kReplacement + kReplacement, 0},
    };
    Workdir wd;
    for (const auto& c : cases) {
        FakeGit fake(c.body);
        GitOutput out = run_git(wd.path(), {"status", "--short"});
        EXPECT_EQ(out.stdout, c.out) << c.body;
        EXPECT_EQ(out.stderr, c.err) << c.body;
        EXPECT_EQ(out.exit_code, c.exit_code) << c.body;
        EXPECT_EQ(out.command, "git status --short");
        EXPECT_FALSE(out.timed_out);
    }
}

TEST(Runner, AChildThatCannotStartIsAnIoError) {
    Workdir wd;
    auto expect_io = [](const std::function<void()>& run, const std::string& text) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Io);
            EXPECT_EQ(e.text(), text);
        }
    };
    {
        ScopedVar path("PATH", (wd.dir.path() / "empty").string());
        expect_io([&] { run_git(wd.path(), {"status"}); }, "io error: No such file or directory (os error 2)");
    }
    FakeGit fake("exit 0\n");
    expect_io([&] { run_git((wd.dir.path() / "missing").string(), {"status"}); },
              "io error: No such file or directory (os error 2)");
    EXPECT_TRUE(fake.calls().empty());
}

TEST(Runner, UrlCredentialsLeaveAllThreeTexts) {
    FakeGit fake("printf 'remote: %s\\n' \"$4\"; printf 'fatal: %s\\n' \"$4\" >&2; exit 128\n");
    Workdir wd;
    const struct {
        std::string url, clean;
    } cases[] = {
        {"https://alice:s3cret@example.com/r.git", "https://example.com/r.git"},
        {"https://a@b:c@host.example/x", "https://host.example/x"},
        {"git@host.example:org/r.git", "git@host.example:org/r.git"},
    };
    for (const auto& c : cases) {
        GitOutput out = run_git(wd.path(), {"remote", "add", "origin", c.url});
        EXPECT_EQ(out.stdout, "remote: " + c.clean + "\n");
        EXPECT_EQ(out.stderr, "fatal: " + c.clean + "\n");
        EXPECT_EQ(out.command, "git remote add origin " + c.clean);
        EXPECT_EQ(out.exit_code, 128);
    }
}

TEST(Runner, TheCommandShowsTheCallersArgumentsNotTheCredentialOptions) {
    test::OfflineStoreScope offline;
    FakeGit fake("exit 0\n");
    Workdir wd;
    GitOutput out = run_git(wd.path(), {"push", "https://bob:pw@example.com/r.git", "main"}, RunOptions{.judged_push = true});
    EXPECT_EQ(out.command, "git push https://example.com/r.git main");
    ASSERT_EQ(fake.calls().size(), 1u);
    const std::string call = fake.calls().front();
    EXPECT_TRUE(call.starts_with("-c credential.helper= -c credential.helper=libsecret")) << call;
    EXPECT_TRUE(call.ends_with(" push --progress https://bob:pw@example.com/r.git main")) << call;
}

TEST(Runner, NoArgumentsRunsPlainGit) {
    Workdir wd;
    GitOutput out = run_git(wd.path(), {});
    EXPECT_EQ(out.command, "git ");
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_NE(out.stdout.find("usage: git"), std::string::npos) << out.stdout;
}

TEST(Runner, ATimeOutKillsGitAndEverythingItStarted) {
    Workdir wd;
    fs::path pid_file = wd.dir.path() / "sleep.pid";
    FakeGit fake("sleep 600 &\necho $! > '" + pid_file.string() + "'\nprintf started\nwait\n");
    GitOutput out = run_git(wd.path(), {"status"}, RunOptions{.timeout = std::chrono::milliseconds(300)});
    EXPECT_TRUE(out.timed_out);
    EXPECT_EQ(out.exit_code, std::nullopt);
    EXPECT_EQ(out.stdout, "started");
    // The grandchild was in Git's process group: it is gone (or a zombie waiting for its reaper).
    pid_t pid = std::stoi(test::read_file(pid_file));
    auto alive = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, comm, state;
        if (!(stat >> pid_field >> comm >> state)) return false;
        return state != "Z";
    };
    for (int i = 0; i < 500 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive());
}

TEST(Runner, NetworkOperationsShowTheirProgress) {
    // The fake prints progress the way Git does: each step rewrites the line after a "\r".
    FakeGit fake(
        "printf '%s|%s|' \"$GIT_LFS_FORCE_PROGRESS\" \"$GIT_REFLOG_ACTION\"\n"
        "printf 'Receiving objects:  50%% (1/2)\\rReceiving objects: 100%% (2/2), done.\\n' >&2\n"
        "printf 'remote: a\\rremote: b   \\r\\nhalf\\r' >&2\n");
    Workdir wd;
    const std::string raw = "Receiving objects:  50% (1/2)\rReceiving objects: 100% (2/2), done.\nremote: a\rremote: b   \r\nhalf\r";
    const std::string shown = "Receiving objects: 100% (2/2), done.\nremote: b   \nhalf";
    const struct {
        std::vector<std::string> args;
        std::string logged;
        std::string lfs_progress;
        std::string err;
        std::string reflog_action = "";  // a pull's reflog entries name what was asked
    } cases[] = {
        {{"fetch", "origin"}, "fetch --progress origin", "", shown},
        {{"pull", "--ff-only"}, "pull --progress --ff-only", "", shown, "pull --ff-only"},
        {{"push", "--", "origin", "main"}, "push --progress -- origin main", "", shown},
        {{"clone", "--", "ssh://h/r.git", "d"}, "clone --progress -- ssh://h/r.git d", "", shown},
        {{"ls-remote", "origin"}, "ls-remote origin", "", shown},
        {{"lfs", "fetch"}, "lfs fetch", "1", shown},
        {{"lfs", "push", "origin"}, "lfs push origin", "1", shown},
        // The command is found past git's own options, and its progress asked for after it.
        {{"-c", "x=y", "fetch", "origin"}, "-c x=y fetch --progress origin", "", shown},
        {{"-C", ".", "--no-pager", "pull", "--ff-only"}, "-C . --no-pager pull --progress --ff-only", "", shown,
         "pull --ff-only"},
        {{"--git-dir", "g", "lfs", "fetch"}, "--git-dir g lfs fetch", "1", shown},
        // Anything else runs as given, its texts untouched.
        {{"status"}, "status", "", raw},
        {{"-c", "x=fetch", "status"}, "-c x=fetch status", "", raw},
        {{"lfs", "track", "*.bin"}, "lfs track *.bin", "", raw},
        {{"submodule", "status"}, "submodule status", "", raw},
    };
    for (const auto& c : cases) {
        GitOutput out = run_git(wd.path(), c.args, RunOptions{.judged_push = true});
        EXPECT_EQ(fake.calls().back(), c.logged);
        EXPECT_EQ(out.stdout, c.lfs_progress + "|" + c.reflog_action + "|") << c.logged;
        EXPECT_EQ(out.stderr, c.err) << c.logged;
        EXPECT_EQ(out.exit_code, 0) << c.logged;
    }
}

TEST(Runner, NetworkOperationsThatStallAreStopped) {
    test::SilentServer server;
    TempDir dir{"qm-runner-stall"};
    test::GitRepo repo(dir.path() / "repo");
    repo.git({"remote", "add", "origin", fmt::format("git://127.0.0.1:{}/x", server.port())});
    const std::string url = fmt::format("git://127.0.0.1:{}/x", server.port());
    const struct {
        std::vector<std::string> args;
        std::string name;
    } cases[] = {
        {{"fetch", "origin"}, "fetch"},
        {{"fetch", url}, "fetch"},
        {{"pull", "origin", "main"}, "pull"},
        {{"ls-remote", url}, "ls-remote"},
        {{"clone", "--", url, (dir.path() / "copy").string()}, "clone"},
    };
    // All at once: each waits out its own limit.
    std::vector<std::thread> runs;
    std::vector<GitOutput> outs(std::size(cases));
    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(cases); ++i)
        runs.emplace_back([&, i] {
            outs[i] = run_git(repo.path().string(), cases[i].args, RunOptions{.stall_limit = std::chrono::seconds(1)});
        });
    for (auto& t : runs) t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(outs[i].exit_code, std::nullopt) << cases[i].name;
        EXPECT_TRUE(outs[i].stderr.ends_with("git " + cases[i].name +
                                             " stopped: no progress from the remote for 1 second\n"))
            << outs[i].stderr;
    }
}

// The locale of a desktop in German, as the program inherits it: set by the session (LANG and
// LANGUAGE) or forced for everything (LC_ALL).
struct GermanDesktop {
    const char* name;
    std::optional<std::string> lc_all;
};
constexpr GermanDesktop kGermanDesktops[] = {{"LANG and LANGUAGE", std::nullopt}, {"LC_ALL too", "de_DE.UTF-8"}};

// A clone whose branch and its upstream both moved on, the upstream changing the file the clone
// then edits without committing.
struct DivergedClone {
    TempDir dir{"qm-runner-locale"};
    test::GitRepo remote{dir.path() / "remote.git", /*bare=*/true};
    test::GitRepo clone{dir.path() / "clone"};
    DivergedClone() {
        clone.commit_file("f.txt", "base\n", "base");
        clone.git({"remote", "add", "origin", remote.path().string()});
        clone.git({"push", "-q", "-u", "origin", "main"});
        clone.commit_file("f.txt", "theirs\n", "theirs");
        clone.git({"push", "-q", "origin", "main"});
        clone.git({"reset", "-q", "--hard", "HEAD~1"});
    }
};

// What the window reads in git's answers (a diverged pull, an edit in the way, a rejected push)
// is there whatever the user's language, while what the user's own git says stays German.
TEST(Runner, GitAnswersInEnglishOnADesktopInAnotherLanguage) {
    for (const GermanDesktop& desktop : kGermanDesktops) {
        SCOPED_TRACE(desktop.name);
        ScopedVar lang("LANG", "de_DE.UTF-8");
        ScopedVar language("LANGUAGE", "de");
        ScopedVar messages("LC_MESSAGES", std::nullopt);
        ScopedVar all("LC_ALL", desktop.lc_all);

        DivergedClone ahead;  // a commit of its own: the pull must be told how to combine
        ahead.clone.commit_file("mine.txt", "mine\n", "mine");
        DivergedClone behind;  // only behind, with the upstream's file edited in the way
        behind.clone.write("f.txt", "edited\n");

        struct Case {
            const char* name;
            const test::GitRepo& repo;
            std::vector<std::string> args;
            const char* english;  // the words the window reads
        };
        const Case cases[] = {
            {"pull of a diverged branch", ahead.clone, {"pull"}, "Need to specify how to reconcile divergent branches"},
            {"pull with an edit in the way", behind.clone, {"pull"}, "would be overwritten by merge"},
            {"push behind the remote", ahead.clone, {"push", "origin", "main"},
             "Updates were rejected because the tip of your current branch is behind"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> argv{"git"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const test::CommandResult own = test::run_command(argv, c.repo.path());
            ASSERT_NE(own.exit_code, 0) << own.err;
            if (own.err.find(c.english) != std::string::npos)
                GTEST_SKIP() << "git answers in English under de_DE.UTF-8 here: the locale or git's German messages "
                                "are not installed (scripts/setup.sh compiles the locale; Debian's git package holds "
                                "the messages)";

            GitOutput out = run_git(c.repo.path().string(), c.args, RunOptions{.judged_push = true});
            EXPECT_NE(out.exit_code, 0);
            EXPECT_NE(out.stderr.find(c.english), std::string::npos) << out.stderr;
        }
        // Nothing was changed by the refusals.
        EXPECT_EQ(behind.clone.git({"status", "--porcelain"}), " M f.txt\n");
        EXPECT_EQ(ahead.clone.git({"log", "-1", "--format=%s"}), "mine\n");
    }
}

// Only git's messages go English: the character set and the other categories stay the user's,
// also when LC_ALL set them all.
TEST(Runner, OnlyTheMessagesOfGitChangeLanguage) {
    std::string body;
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_TIME", "LC_COLLATE", "LANG"})
        body += std::string("printf '%s\\n' \"") + v + "=${" + v + "-<unset>}\"\n";
    FakeGit fake(body);
    Workdir wd;
    ScopedVar lang("LANG", "de_DE.UTF-8");
    ScopedVar language("LANGUAGE", "de:en");
    ScopedVar messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedVar time("LC_TIME", "de_AT.UTF-8");
    struct Case {
        std::optional<std::string> lc_all;
        std::string seen;
    };
    const Case cases[] = {
        {std::nullopt,
         "LANGUAGE=<unset>\nLC_ALL=<unset>\nLC_MESSAGES=C\nLC_CTYPE=<unset>\nLC_TIME=de_AT.UTF-8\nLC_COLLATE=<unset>\n"
         "LANG=de_DE.UTF-8\n"},
        {"",
         "LANGUAGE=<unset>\nLC_ALL=\nLC_MESSAGES=C\nLC_CTYPE=<unset>\nLC_TIME=de_AT.UTF-8\nLC_COLLATE=<unset>\n"
         "LANG=de_DE.UTF-8\n"},
        {"de_CH.UTF-8",
         "LANGUAGE=<unset>\nLC_ALL=<unset>\nLC_MESSAGES=C\nLC_CTYPE=de_CH.UTF-8\nLC_TIME=de_CH.UTF-8\n"
         "LC_COLLATE=de_CH.UTF-8\nLANG=de_DE.UTF-8\n"},
    };
    for (const Case& c : cases) {
        ScopedVar all("LC_ALL", c.lc_all);
        EXPECT_EQ(run_git(wd.path(), {"status"}).stdout, c.seen) << c.lc_all.value_or("<unset>");
    }
}

TEST(Runner, WrittenForm) {
    GitOutput out{"a\n", "b", std::nullopt, "git x", true};
    EXPECT_EQ(records::to_json(out), R"({"stdout":"a\n","stderr":"b","exit_code":null,"command":"git x"})");
    out.exit_code = -1;
    EXPECT_EQ(records::to_json(out), R"({"stdout":"a\n","stderr":"b","exit_code":-1,"command":"git x"})");
}

// git reads loose references by name as it looks a name up (every place a name may stand, to
// warn of one found twice), all of them as it lists them, a pseudo-reference by its name, the
// state of a stopped pick as status shows it, and a reflog as `@{n}` or `reflog` reads it; a
// named pipe in any of those places holds it for ever. Each row is run by git itself on one copy
// (whether it opens the pipe) and through the runner on another, which refuses exactly those,
// naming the pipe, without opening it, and runs the rest.
TEST(UntrackedWalk, NoGitChildWaitsOnAReferenceFileItWouldOpen) {
    struct Row {
        const char* place;  // under .git
        std::vector<std::string> args;
        bool waits;
        bool appends = false;  // git would open the pipe to write (a reflog's line), not to read
    };
    // A writer's open of a pipe waits for a reader: one is held open from the start, so a writer
    // that opens the pipe goes on, and what it wrote tells that it did.
    using WriteWatch = test::PipeWriteWatch;
    const Row rows[] = {
        {"refs/heads/pipe", {"branch", "--list"}, true},
        {"refs/heads/pipe", {"branch"}, true},
        {"refs/tags/pipe", {"tag"}, true},
        {"refs/heads/pipe", {"tag", "-l"}, false},
        {"refs/tags/pipe", {"branch", "--list"}, false},
        {"refs/remotes/origin/pipe", {"branch", "-a"}, true},
        {"refs/remotes/origin/pipe", {"branch"}, false},
        {"refs/heads/pipe", {"show-ref"}, true},
        {"refs/heads/pipe", {"describe", "--always", "--all"}, true},
        {"refs/heads/pipe", {"name-rev", "HEAD"}, true},
        {"refs/heads/pipe", {"log", "-1", "--format=%H", "pipe"}, true},
        {"refs/heads/pipe", {"log", "-1", "--format=%H", "--all"}, true},
        {"refs/heads/pipe", {"rev-list", "--count", "--branches"}, true},
        {"refs/heads/pipe", {"rev-parse", "pipe~0"}, true},
        {"refs/heads/pipe", {"log", "-1", "--format=%H", "main"}, false},
        {"refs/heads/pipe", {"rev-parse", "HEAD"}, false},
        {"refs/heads/pipe", {"branch", "topic"}, false},
        {"refs/tags/main", {"log", "-1", "--format=%H", "main"}, true},
        {"refs/remotes/origin/main", {"status"}, true},
        {"refs/remotes/side/HEAD", {"log", "-1", "--format=%H", "main..side"}, true},
        // Without the warning of a name found twice git stops at the first place it finds it.
        {"refs/remotes/side/HEAD", {"-c", "core.warnAmbiguousRefs=false", "log", "-1", "--format=%H", "main..side"}, false},
        {"refs/tags/main", {"-c", "core.warnAmbiguousRefs=false", "log", "-1", "--format=%H", "main"}, true},
        {"refs/remotes/pipe/HEAD", {"-c", "core.warnAmbiguousRefs=false", "rev-parse", "pipe"}, true},
        {"FETCH_HEAD", {"log", "-1", "--format=%H", "FETCH_HEAD"}, true},
        // A path rev-parse prints is no name it looks up.
        {"FETCH_HEAD", {"rev-parse", "--git-path", "FETCH_HEAD"}, false},
        {"ORIG_HEAD", {"rev-parse", "ORIG_HEAD"}, true},
        {"ORIG_HEAD", {"log", "-1", "--format=%H", "ORIG_HEAD..main"}, true},
        {"ORIG_HEAD", {"log", "-1", "--format=%H", "main"}, false},
        {"MERGE_HEAD", {"commit", "-q", "--allow-empty", "-m", "x"}, true},
        {"CHERRY_PICK_HEAD", {"status"}, true},
        {"REVERT_HEAD", {"status", "--short"}, true},
        {"CHERRY_PICK_HEAD", {"ls-files"}, false},
        // Every commit writes its message to COMMIT_EDITMSG; status reads a stopped pick's or
        // rebase's to-do wherever it stands, a commit given its message only in a stopped pick.
        {"COMMIT_EDITMSG", {"commit", "-q", "--allow-empty", "-m", "x"}, true, true},
        {"sequencer/todo", {"status"}, true},
        {"rebase-merge/onto", {"status", "--short"}, true},
        {"sequencer/todo", {"commit", "-q", "--allow-empty", "-m", "x"}, false},
        {"MERGE_MSG", {"commit", "-q", "--allow-empty", "-m", "x"}, false},
        // A fetch writes what it fetched to FETCH_HEAD, a pull's fetch too.
        {"FETCH_HEAD", {"fetch", "-q", "origin"}, true, true},
        {"FETCH_HEAD", {"pull", "-q", "--no-rebase"}, true, true},
        {"FETCH_HEAD", {"fetch", "-q", "--no-write-fetch-head", "origin"}, false},
        // The last of an option and its negation wins, an option cut short counts as the whole;
        // git has no setting that turns the write off.
        {"FETCH_HEAD", {"fetch", "-q", "--no-write-fetch-head", "--write-fetch-head", "origin"}, true, true},
        {"FETCH_HEAD", {"fetch", "-q", "--dry-run", "--no-dry-run", "origin"}, true, true},
        {"FETCH_HEAD", {"pull", "-q", "--dry-run", "--no-dry-run", "--no-rebase"}, true, true},
        {"FETCH_HEAD", {"fetch", "-q", "--no-write-f", "origin"}, false},
        {"FETCH_HEAD", {"pull", "-q", "--dr", "--no-rebase"}, false},
        {"FETCH_HEAD", {"-c", "fetch.writeFetchHEAD=false", "fetch", "-q", "origin"}, true, true},
        // A clone of a repository on this machine reads every reference of that one.
        {"refs/heads/pipe", {"clone", "-q", "--no-checkout", ".", "cloned"}, true},
        {"refs/tags/pipe", {"clone", "-q", "-o", "up", "--", ".", "cloned"}, true},
        {"refs/heads/pipe", {"clone", "-q", "--mirror", "--", ".", "mirror.git"}, true},
        {"refs/tags/pipe", {"clone", "-q", "--bare", "-o", "up", ".", "bare.git"}, true},
        {"AUTO_MERGE", {"rev-parse", "AUTO_MERGE"}, true},
        {"logs/refs/heads/side", {"log", "-1", "--format=%H", "-g", "side"}, true},
        {"logs/refs/heads/side", {"branch", "-f", "side", "main"}, true, true},
        {"logs/HEAD", {"commit", "-q", "--allow-empty", "-m", "x"}, true, true},
        {"logs/HEAD", {"reflog"}, true},
        {"logs/refs/heads/side", {"log", "-1", "--format=%H", "main"}, false},
    };
    test::TempEnv env;
    auto plant = [](const fs::path& top, const Row& row) {
        test::GitRepo repo(top);
        repo.commit_file("a.txt", "a\n", "first");
        repo.git({"branch", "side"});
        repo.commit_file("b.txt", "b\n", "second");
        repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
        repo.git({"config", "remote.origin.url", "."});
        repo.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
        repo.git({"config", "branch.main.remote", "origin"});
        repo.git({"config", "branch.main.merge", "refs/heads/main"});
        const fs::path pipe = top / ".git" / row.place;
        fs::create_directories(pipe.parent_path());
        fs::remove(pipe);
        return test::make_fifo(pipe);
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += " " + arg;
        SCOPED_TRACE(std::string(row.place) + ":" + shown);
        TempDir dir("qm-refs");
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            std::optional<PipeWatch> reads;
            std::optional<WriteWatch> writes;
            if (row.appends) writes.emplace(pipe);
            else reads.emplace(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = row.args;
            cmd.env = git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            ASSERT_TRUE(process::run(cmd));
            EXPECT_EQ(reads ? reads->opened() : writes->opened(), row.waits) << "git's own run";
        }
        const fs::path pipe = plant(dir.path() / "r", row);
        std::optional<PipeWatch> reads;
        std::optional<WriteWatch> writes;
        if (row.appends) writes.emplace(pipe);
        else reads.emplace(pipe);
        try {
            const GitOutput ran = run_git((dir.path() / "r").string(), row.args);
            EXPECT_FALSE(row.waits) << "not refused";
            EXPECT_EQ(ran.exit_code, std::optional<int>(0)) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(row.waits) << e.text();
            EXPECT_EQ(e.kind(), ErrorKind::Git);
            const std::string& op = row.args[0] == "-c" ? row.args[2] : row.args[0];
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git " + op + " "),
                      std::string::npos)
                << e.text();
        }
        EXPECT_FALSE(reads ? reads->opened() : writes->opened()) << "the pipe was opened";
    }
}

// A stopped rebase's continue writes COMMIT_EDITMSG only where it commits through git's commit:
// the stopped step where something is staged for it, or a step left to do that edits its
// message; a skip only the latter. (A prepare-commit-msg hook has a pick write it through a lock
// file renamed over what stands there.) Each row stops
// a rebase on a conflict on two identical copies: git's own run tells whether it opens the pipe
// planted there, and the runner must refuse exactly those runs, naming it, and run the others.
TEST(UntrackedWalk, ARebaseWaitsOnItsMessageFileOnlyWhereItCommits) {
    struct Row {
        const char* name;
        const char* verb;  // --continue or --skip
        bool staged;  // the conflict resolved to something new, else as HEAD has it
        const char* left;  // what stands in the to-do after the stop ("pick": as the rebase left it)
        bool hook;  // a prepare-commit-msg hook
        bool waits;
    };
    const Row rows[] = {
        {"a resolution staged", "--continue", true, "pick", false, true},
        {"nothing staged", "--continue", false, "pick", false, false},
        {"nothing staged, a reword left", "--continue", false, "reword", false, true},
        {"nothing staged, a squash left", "--continue", false, "squash", false, true},
        {"nothing staged, a fixup left", "--continue", false, "fixup", false, false},
        {"nothing staged, a hook", "--continue", false, "pick", true, false},
        {"a skip", "--skip", false, "pick", false, false},
        {"a skip, a reword left", "--skip", false, "reword", false, true},
    };
    test::TempEnv env;
    const auto plant = [](const fs::path& top, const Row& row) {
        test::GitRepo repo(top);
        repo.commit_file("b.txt", "b\n", "first");
        repo.git({"checkout", "-q", "-b", "clash"});
        repo.commit_file("b.txt", "clash\n", "clash");
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("b.txt", "mine\n", "mine");
        repo.commit_file("c.txt", "c\n", "c");
        if (repo.git_result({"rebase", "-q", "--merge", "clash"}).exit_code == 0) throw std::runtime_error("no stop");
        const fs::path todo = top / ".git/rebase-merge/git-rebase-todo";
        std::string left = test::read_file(todo);
        if (!left.starts_with("pick ")) throw std::runtime_error("nothing left to do: " + left);
        test::write_file(todo, row.left + left.substr(4));
        if (row.hook) {
            test::write_file(top / ".git/hooks/prepare-commit-msg", "#!/bin/sh\nexit 0\n");
            fs::permissions(top / ".git/hooks/prepare-commit-msg", fs::perms::owner_all);
        }
        if (row.staged) repo.write("b.txt", "both\n");
        else repo.git({"checkout", "-q", "HEAD", "--", "b.txt"});
        repo.git({"add", "b.txt"});
        const fs::path pipe = top / ".git/COMMIT_EDITMSG";
        fs::remove(pipe);
        return test::make_fifo(pipe);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir("qm-rebase-msg");
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            test::PipeWriteWatch writes(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = {"rebase", row.verb};
            cmd.env = git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            ASSERT_TRUE(process::run(cmd));
            EXPECT_EQ(writes.opened(), row.waits) << "git's own run";
        }
        const fs::path pipe = plant(dir.path() / "r", row);
        test::PipeWriteWatch writes(pipe);
        try {
            const GitOutput ran = run_git((dir.path() / "r").string(), {"rebase", row.verb});
            EXPECT_FALSE(row.waits) << "not refused";
            EXPECT_EQ(ran.exit_code, std::optional<int>(0)) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(row.waits) << e.text();
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git rebase "),
                      std::string::npos)
                << e.text();
        }
        EXPECT_FALSE(writes.opened()) << "the pipe was opened";
    }
}

// A stopped am, or a rebase --apply, keeps its state in rebase-apply/: its continue and skip read
// its settings and the patches not yet applied and write the next one's message and the rest of
// the state by name, its abort and quit read the settings, a rebase's status reads head-name and
// onto there, and a rebase's abort what ends it. Each row stops a run on a conflict on two
// identical copies, resolved and staged: git's own run tells whether it opens the pipe planted
// there, and the runner must refuse exactly those runs, naming it, and run the others.
TEST(UntrackedWalk, NoGitChildWaitsOnAPipeInAStoppedAm) {
    struct Row {
        bool rebase;  // stopped by a rebase --apply, else by am
        const char* place;  // under .git/rebase-apply
        std::vector<std::string> args;
        bool waits;
        bool writes = false;  // git opens the pipe to write, not to read
    };
    const Row rows[] = {
        // A pipe at next or last is no run in progress to git, which opens nothing there.
        {false, "next", {"am", "--continue"}, false},
        {false, "last", {"am", "--abort"}, false},
        {false, "0002", {"am", "--continue"}, true},
        {false, "msg", {"am", "--continue"}, true, true},
        {false, "final-commit", {"am", "--skip"}, true},
        {false, "0001", {"am", "--continue"}, false},
        {false, "applying", {"am", "--continue"}, false},
        {false, "keep", {"am", "--abort"}, true},
        {false, "abort-safety", {"am", "--abort"}, true},
        {false, "abort-safety", {"am", "--quit"}, false},
        {false, "sign", {"am", "--quit"}, true},
        {false, "head-name", {"status"}, false},
        {true, "onto", {"status"}, true},
        {true, "head-name", {"status", "--short"}, true},
        {true, "orig-head", {"rebase", "--continue"}, true},
        {true, "original-commit", {"rebase", "--skip"}, true},
        {true, "onto", {"rebase", "--abort"}, true},
        {true, "keep", {"rebase", "--abort"}, false},
        {true, "head-name", {"am", "--continue"}, false},
    };
    test::TempEnv env;
    // main and clash change b.txt apart; main adds c.txt after.
    const auto plant = [](const fs::path& top, const Row& row) {
        test::GitRepo repo(top);
        repo.commit_file("b.txt", "b\n", "first");
        repo.git({"checkout", "-q", "-b", "clash"});
        repo.commit_file("b.txt", "clash\n", "clash");
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("b.txt", "mine\n", "mine");
        repo.commit_file("c.txt", "c\n", "c");
        std::vector<std::string> stop{"rebase", "-q", "--apply", "clash"};
        if (!row.rebase) {
            const fs::path patches = top.parent_path() / (top.filename().string() + "-patches");
            repo.git({"format-patch", "-q", "-2", "-o", patches.string()});
            repo.git({"checkout", "-q", "clash"});
            stop = {"am", "-q", "-3", (patches / "0001-mine.patch").string(), (patches / "0002-c.patch").string()};
        }
        if (repo.git_result(stop).exit_code == 0) throw std::runtime_error("the stop did not stop");
        repo.write("b.txt", "both\n");
        repo.git({"add", "b.txt"});
        const fs::path pipe = top / ".git/rebase-apply" / row.place;
        fs::remove(pipe);
        return test::make_fifo(pipe);
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += " " + arg;
        SCOPED_TRACE(std::string(row.rebase ? "rebase: " : "am: ") + row.place + ":" + shown);
        TempDir dir("qm-am-pipe");
        std::optional<int> own_exit;
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            std::optional<PipeWatch> reads;
            std::optional<test::PipeWriteWatch> writes;
            if (row.writes) writes.emplace(pipe);
            else reads.emplace(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = row.args;
            cmd.env = git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            const auto own = process::run(cmd);
            ASSERT_TRUE(own);
            own_exit = own->exit_code;
            EXPECT_EQ(reads ? reads->opened() : writes->opened(), row.waits) << "git's own run";
        }
        const fs::path pipe = plant(dir.path() / "r", row);
        std::optional<PipeWatch> reads;
        std::optional<test::PipeWriteWatch> writes;
        if (row.writes) writes.emplace(pipe);
        else reads.emplace(pipe);
        try {
            const GitOutput ran = run_git((dir.path() / "r").string(), row.args);
            EXPECT_FALSE(row.waits) << "not refused";
            EXPECT_EQ(ran.exit_code, own_exit) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(row.waits) << e.text();
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git " + row.args[0] + " "),
                      std::string::npos)
                << e.text();
        }
        EXPECT_FALSE(reads ? reads->opened() : writes->opened()) << "the pipe was opened";
    }
}

// git's merge writes MERGE_MODE, MERGE_MSG and AUTO_MERGE by name (a squash SQUASH_MSG and
// AUTO_MERGE) and reads MERGE_AUTOSTASH where it moves HEAD by a merge of its own;
// a fast-forward or a merge already up to date writes none of them. Each row is run by git on one
// copy, which tells whether it opens the pipe planted there, and through the runner on another,
// which must refuse exactly those runs, naming it, and run the others as git ends them.
TEST(UntrackedWalk, AMergeWaitsOnItsStateFilesOnlyWhereItMerges) {
    struct Row {
        const char* place;  // under .git
        std::vector<std::string> args;
        bool waits;
        bool writes = true;  // git opens the pipe to write, not to read
    };
    // main and side each add a file of their own since first; behind is first itself, ahead is
    // main and one more.
    const Row rows[] = {
        {"MERGE_MSG", {"merge", "-q", "--no-edit", "side"}, true},
        // Anything at MERGE_HEAD is a merge not yet concluded, which git refuses to go on from.
        {"MERGE_HEAD", {"merge", "-q", "-m", "both", "side"}, false},
        {"MERGE_MODE", {"merge", "-q", "--no-commit", "side"}, true},
        {"AUTO_MERGE", {"merge", "-q", "--no-edit", "side"}, true},
        {"MERGE_AUTOSTASH", {"merge", "-q", "--no-edit", "side"}, true, false},
        {"SQUASH_MSG", {"merge", "-q", "--squash", "side"}, true},
        {"MERGE_MSG", {"merge", "-q", "--squash", "side"}, false},
        {"MERGE_MSG", {"merge", "-q", "behind"}, false},
        {"MERGE_MSG", {"merge", "-q", "ahead"}, false},
        {"MERGE_MSG", {"merge", "-q", "--no-ff", "--no-edit", "ahead"}, true},
        {"MERGE_MODE", {"-c", "merge.ff=false", "merge", "-q", "--no-edit", "ahead"}, true},
        {"MERGE_MSG", {"merge", "-q", "--ff-only", "side"}, false},
    };
    test::TempEnv env;
    const auto plant = [](const fs::path& top, const Row& row) {
        test::GitRepo repo(top);
        repo.commit_file("a.txt", "a\n", "first");
        repo.git({"branch", "behind"});
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commit_file("s.txt", "s\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("m.txt", "m\n", "mine");
        repo.git({"checkout", "-q", "-b", "ahead"});
        repo.commit_file("n.txt", "n\n", "next");
        repo.git({"checkout", "-q", "main"});
        return test::make_fifo(top / ".git" / row.place);
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += " " + arg;
        SCOPED_TRACE(std::string(row.place) + ":" + shown);
        TempDir dir("qm-merge-pipe");
        std::optional<int> own_exit;
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            std::optional<PipeWatch> reads;
            std::optional<test::PipeWriteWatch> writes;
            if (row.writes) writes.emplace(pipe);
            else reads.emplace(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = row.args;
            cmd.env = git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            const auto own = process::run(cmd);
            ASSERT_TRUE(own);
            own_exit = own->exit_code;
            EXPECT_EQ(reads ? reads->opened() : writes->opened(), row.waits) << "git's own run";
        }
        const fs::path pipe = plant(dir.path() / "r", row);
        std::optional<PipeWatch> reads;
        std::optional<test::PipeWriteWatch> writes;
        if (row.writes) writes.emplace(pipe);
        else reads.emplace(pipe);
        try {
            const GitOutput ran = run_git((dir.path() / "r").string(), row.args);
            EXPECT_FALSE(row.waits) << "not refused";
            EXPECT_EQ(ran.exit_code, own_exit) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(row.waits) << e.text();
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git merge "),
                      std::string::npos)
                << e.text();
        }
        EXPECT_FALSE(reads ? reads->opened() : writes->opened()) << "the pipe was opened";
    }
}

// git looks into each untracked folder it walks to tell whether it is a repository of its own,
// opening the HEAD (and commondir) of its `.git`, and reads each .gitignore of the folders it
// enters: a named pipe there holds it for ever. Each row is run twice on identical copies: by
// git itself, whose pipe is released whenever git waits on it, which tells whether git opens it;
// and through the runner, which must refuse exactly those runs, naming the pipe, without opening
// it, and run the others.
TEST(UntrackedWalk, NoGitChildWaitsOnAPipeItsWalkWouldOpen) {
    // The pipe stands at the nested HEAD or commondir, at a .gitignore, or at one of the ignore
    // files every walk starts from: info/exclude, core.excludesFile, the user's default one.
    // (`head_beside_null_excludes`: a nested HEAD in an ignored folder, core.excludesFile /dev/null;
    // `head_beside_device_ignore_rules`: that HEAD again, the row's folder's .gitignore a device;
    // `head_beside_null_head`: that HEAD again, the row's nested HEAD the null device;
    // `head_beside_null_commondir`, `head_beside_tty_commondir`: that HEAD again, the row's nested
    // commondir a link to /dev/null or /dev/tty; `commondir_past_bad_head`,
    // `commondir_past_linked_head`: the pipe at commondir, HEAD holding no reference, or a link
    // into refs/; `repository_ignore_rules`: the .gitignore of a repository of its own there;
    // `rules_in_the_way`: the .gitignore of a folder on the way to what branch `into` adds,
    // src/d/w.txt, with the row's untracked file planted; `rules_in_ignored_way`: that again,
    // src/d ignored by src/.gitignore; `attributes`: the .gitattributes of the row's folder;
    // `info_attributes`, `attributes_file`, `user_attributes`: the common folder's info/attributes,
    // core.attributesFile, the user's git/attributes; `attributes_link`: the row's folder's
    // .gitattributes a link to the pipe; `null_attributes_file`: core.attributesFile /dev/null, the
    // pipe at the .gitattributes of the ignored folder ig; `untracked_attributes`: the
    // .gitattributes of the untracked folder of the row, beside an untracked file x;
    // `lone_attributes`: that pipe alone in its folder; `fetch_head`: the Git folder's FETCH_HEAD;
    // `history_attributes`: the .gitattributes of old/, whose files the history alone holds, beside
    // two packs; `nested_history_attributes`: so for src/old/, in a tracked folder.)
    enum class Pipe { head, commondir, gitfile_head, ignore_rules, info_exclude, excludes_file, user_ignore,
                      head_beside_null_excludes, head_beside_device_ignore_rules, head_beside_null_head,
                      head_beside_null_commondir, head_beside_tty_commondir, commondir_past_bad_head,
                      commondir_past_linked_head, repository_ignore_rules, rules_in_the_way, rules_in_ignored_way,
                      attributes, info_attributes, attributes_file, user_attributes, attributes_link,
                      null_attributes_file, untracked_attributes, lone_attributes, fetch_head,
                      history_attributes, nested_history_attributes };
    // A merge or a rebase (by either backend) stopped on a conflict, with a.txt's edit set aside
    // by --autostash; `clean`: a rebase stopped with nothing set aside; `edits`: an interactive
    // rebase of two commits, a.txt's edit set aside, stopped to edit the first, the second an edit
    // too (`edit_reword`: reworded, `edit_pick`: picked).
    enum class Stopped { none, merge, rebase, rebase_apply, clean, edits, edit_reword, edit_pick };
    // A folder renamed beside the untracked file's shape, src/d/k.txt and src/d/l.txt standing
    // before `into` branches off: main renames src/d to src/e after `into` adds src/d/w.txt
    // (`ours`), `into` renames it while main adds src/d/w.txt (`theirs`), or main renames it
    // while `into` moves src/b.txt into src/d (`moved_in`).
    enum class Renamed { none, ours, theirs, moved_in };
    struct Row {
        const char* at;  // the folder holding the nested `.git` (or the .gitignore)
        Pipe pipe;
        std::vector<std::string> args;
        bool waits;  // what git does, checked again on each run
        std::string input = {};  // git's standard input
        const char* staged = nullptr;  // a tracked file changed and staged before the run
        Stopped stopped = Stopped::none;
        bool resolved = false;  // the stop's conflict resolved and staged
        // Remote-tracking branches ("origin/feat") at side, each remote fetching the usual way.
        std::vector<std::string> tracking = {};
        const char* removed = nullptr;  // a tracked file deleted before the run
        int exit_code = 0;  // git's, where it is not refused
        // An untracked file planted before the run, branch `into` adding src/d/w.txt.
        const char* untracked = nullptr;
        bool diverged = false;  // main has a commit of its own beside `into`: a merge of it is no fast-forward
        // A tracked file whose time is set back, its content kept: git's refresh reads it again.
        const char* touched = nullptr;
        bool edits_both = false;  // a.txt edited on main and, further down, on branch `both`
        // The words of a fetch run last, remote `here` (this repository) merging branch side for main.
        std::vector<std::string> fetched = {};
        // Branch lib, of a history of its own, merged below sub/ and adding src/d/w.txt since.
        bool subtree = false;
        // The index's own time set back past every file's: git takes each entry for racily clean
        // and reads its file again as it writes the index, whatever second the run falls in.
        bool racy_index = false;
        // main has taken branch `into` (a fast-forward) and deleted src/d/w.txt since.
        bool deleted = false;
        Renamed renamed = Renamed::none;
    };
    const std::vector<std::string> from_input{"--literal-pathspecs", "add", "--dry-run", "--pathspec-from-file=-",
                                              "--pathspec-file-nul"};
    const std::vector<std::string> porcelain{"status", "--porcelain=v1", "-z"};
    const Row rows[] = {
        {"n", Pipe::head, porcelain, true},
        {"n", Pipe::head, {"status", "--porcelain=v1", "-z", "--untracked-files=no"}, false},
        {"n", Pipe::head, {"-c", "status.showUntrackedFiles=no", "status", "--porcelain"}, false},
        {"n", Pipe::head, {"status", "--porcelain", "-uall", "--no-renames"}, true},
        {"n", Pipe::head, {"-C", "src", "status", "--porcelain"}, true},
        {"src/n", Pipe::head, {"status", "--porcelain=v2", "-z", "--untracked-files=normal"}, true},
        {"u/deep/n", Pipe::head, {"status", "--porcelain", "-uall"}, true},
        {"n", Pipe::commondir, porcelain, true},
        {"n", Pipe::gitfile_head, porcelain, true},
        // Ignored folders are passed over, unless ignored files are listed.
        {"ig/n", Pipe::head, porcelain, false},
        {"ig/n", Pipe::head, {"status", "--porcelain", "-z", "--untracked-files=all", "--ignored"}, true},
        {"ig/n", Pipe::head, {"status", "--porcelain=v1", "-uall", "--ignored=matching"}, false},
        {"ign", Pipe::head, {"status", "--porcelain=v1", "-uall", "--ignored=matching"}, true},
        // A walk limited to paths goes no further than their way.
        {"src/n", Pipe::head, {"--literal-pathspecs", "status", "--porcelain", "--", "a.txt"}, false},
        {"src/n", Pipe::head, {"--literal-pathspecs", "status", "--porcelain", "--", "src"}, true},
        {"u", Pipe::ignore_rules, porcelain, true},
        {"u", Pipe::ignore_rules, {"status", "--porcelain", "-uno"}, false},
        {"u", Pipe::ignore_rules, {"ls-files", "-o", "-z"}, false},
        {"n", Pipe::head, {"ls-files", "-o", "-z"}, true},
        {"ig/n", Pipe::head, {"ls-files", "-o", "-z"}, true},
        {"ig/n", Pipe::head, {"ls-files", "-o", "-z", "--exclude-standard"}, false},
        {"n", Pipe::head, {"ls-files", "-o", "--exclude-standard", "-z", "--", "src"}, false},
        {"n", Pipe::head, {"ls-files", "-z"}, false},
        {"n", Pipe::head, {"add", "-A", "--dry-run"}, true},
        {"n", Pipe::head, {"add", "--dry-run", "--", "n"}, true},
        {"n", Pipe::head, {"add", "--dry-run", "--", "a.txt"}, false},
        {"n", Pipe::head, {"add", "-u", "--dry-run"}, false},
        {"n", Pipe::head, from_input, false, std::string("a.txt\0", 6)},
        {"n", Pipe::head, from_input, true, std::string("a.txt\0n\0", 8)},
        // git reads a folder's ignore rules when it first judges a name there (not a tracked file's).
        {".", Pipe::ignore_rules, {"add", "--dry-run", "--", "src/b.txt"}, true},
        {"src", Pipe::ignore_rules, {"add", "--dry-run", "--", "src/b.txt"}, false},
        {".", Pipe::ignore_rules, {"add", "-f", "--dry-run", "--", "src/b.txt"}, false},
        // Forced, nothing is ignored: git looks into every folder.
        {"ig/n", Pipe::head, {"add", "-f", "-A", "--dry-run"}, true},
        // Nor does git read the rules of an ignored folder, or of one in it, whatever it lists, nor
        // those of a repository of its own.
        {"ig", Pipe::ignore_rules, {"clean", "-n", "-d"}, false},
        {"ig/sub", Pipe::ignore_rules, porcelain, false},
        {"ig", Pipe::ignore_rules, {"status", "--porcelain", "--ignored", "-uall"}, false},
        {"ig/sub", Pipe::ignore_rules, {"clean", "-n", "-d", "-X"}, false},
        {"u/n", Pipe::repository_ignore_rules, {"clean", "-n", "-d"}, false},
        {"u/n", Pipe::repository_ignore_rules, {"status", "--porcelain", "-uall"}, false},
        {"src/n", Pipe::ignore_rules, porcelain, true},
        {"n", Pipe::head, {"clean", "-n", "-d"}, true},
        {"ig/n", Pipe::head, {"clean", "-n", "-d"}, false},
        {"ig/n", Pipe::head, {"clean", "-ndx"}, true},
        {"n", Pipe::head, {"stash", "push", "-u"}, true},
        {"ig/n", Pipe::head, {"stash", "push", "--all"}, true},
        {"n", Pipe::head, {"stash", "push"}, false},
        {"n", Pipe::head, {"grep", "--untracked", "-e", "x"}, true},
        {"n", Pipe::head, {"diff", "HEAD"}, false},
        // A commit given its message shows the status only where it finds nothing to commit.
        {"n", Pipe::head, {"commit", "-m", "x"}, true},
        {"n", Pipe::head, {"commit", "-q", "-a", "-m", "x"}, true},
        {"n", Pipe::head, {"commit", "--dry-run"}, true},
        {"n", Pipe::head, {"commit", "-q", "-m", "x", "--allow-empty"}, false},
        {"n", Pipe::head, {"commit", "-q", "-m", "x"}, false, {}, "a.txt"},
        {"n", Pipe::head, {"commit", "-q", "-m", "x", "--", "src/b.txt"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"commit", "-q", "-m", "x", "--", "a.txt"}, false, {}, "a.txt"},
        // git's own options (and -C before them) name the work tree walked and the Git folder.
        {"n", Pipe::head, {"--git-dir=.git", "--work-tree=.", "status", "--porcelain"}, true},
        {"n", Pipe::head, {"--git-dir", ".git", "status", "--porcelain"}, true},
        {"n", Pipe::head, {"-C", "src", "--git-dir=../.git", "--work-tree", "..", "status", "--porcelain"}, true},
        {"n", Pipe::head, {"--git-dir=.git", "--work-tree=src", "status", "--porcelain"}, false},
        {"src/n", Pipe::head, {"--work-tree=src", "status", "--porcelain"}, true},
        {"n", Pipe::head, {"--work-tree=src", "ls-files", "-o", "-z"}, false},
        // A rebase's or a merge's --autostash brings the changes back through git's stash apply,
        // which shows the status to no one: only where it set something aside, and a merge only
        // where it is not up to date.
        {"n", Pipe::head, {"rebase", "-q", "--autostash", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"rebase", "-q", "--autostash", "HEAD"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "rebase.autoStash=true", "rebase", "-q", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"rebase", "-q", "--autostash", "side"}, false},
        {"ig/n", Pipe::head, {"rebase", "-q", "--autostash", "side"}, false, {}, "a.txt"},
        {"n", Pipe::head, {"merge", "-q", "--autostash", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "merge.autoStash=true", "merge", "-q", "--no-edit", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "merge.autoStash=true", "merge", "-q", "--no-autostash", "side"}, false, {}, "a.txt"},
        {"n", Pipe::head, {"merge", "-q", "--autostash", "HEAD~0"}, false, {}, "a.txt"},
        {"u", Pipe::ignore_rules, {"rebase", "-q", "--autostash", "side"}, true, {}, "a.txt"},
        {"u", Pipe::ignore_rules, {"rebase", "-q", "side"}, false},
        {"u", Pipe::ignore_rules, {"merge", "-q", "side"}, false},
        // A pull sets changes aside as its merge or its rebase does: --autostash, or
        // merge.autoStash where it merges and rebase.autoStash where it rebases.
        {"n", Pipe::head, {"pull", "-q", "--autostash", "--no-rebase", ".", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"pull", "-q", "--rebase", "--autostash", ".", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "merge.autoStash=true", "pull", "-q", "--no-rebase", ".", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "pull.rebase=true", "-c", "rebase.autoStash=true", "pull", "-q", ".", "side"}, true, {}, "a.txt"},
        {"n", Pipe::head, {"-c", "rebase.autoStash=true", "pull", "-q", "--no-rebase", ".", "side"}, false, {}, "a.txt"},
        {"n", Pipe::head, {"pull", "-q", "--autostash", "--no-rebase", ".", "side"}, false},
        {"n", Pipe::head, {"--git-dir=.git", "--work-tree=.", "pull", "-q", "--autostash", ".", "side"}, true, {}, "a.txt"},
        // What a stopped merge set aside comes back after the commit that ends it (its continue
        // too) and on its abort; a rebase's on its continue, skip and abort, not on its quit.
        {"n", Pipe::head, {"commit", "-q", "-m", "x"}, true, {}, nullptr, Stopped::merge, true},
        {"n", Pipe::head, {"commit", "-q", "--no-edit", "-uno"}, true, {}, nullptr, Stopped::merge, true},
        {"n", Pipe::head, {"--git-dir=.git", "--work-tree=.", "commit", "-q", "-m", "x"}, true, {}, nullptr, Stopped::merge, true},
        {"n", Pipe::head, {"merge", "--continue"}, true, {}, nullptr, Stopped::merge, true},
        {"n", Pipe::head, {"merge", "--abort"}, true, {}, nullptr, Stopped::merge},
        {"ig/n", Pipe::head, {"merge", "--abort"}, false, {}, nullptr, Stopped::merge},
        {"n", Pipe::head, {"merge", "--quit"}, false, {}, nullptr, Stopped::merge},
        {"n", Pipe::head, {"rebase", "--continue"}, true, {}, nullptr, Stopped::rebase, true},
        {"n", Pipe::head, {"rebase", "--skip"}, true, {}, nullptr, Stopped::rebase},
        {"n", Pipe::head, {"rebase", "--abort"}, true, {}, nullptr, Stopped::rebase},
        {"n", Pipe::head, {"rebase", "--quit"}, false, {}, nullptr, Stopped::rebase},
        {"n", Pipe::head, {"rebase", "--abort"}, true, {}, nullptr, Stopped::rebase_apply},
        {"n", Pipe::head, {"rebase", "--abort"}, false, {}, nullptr, Stopped::clean},
        // git goes on with no conflict left in the index, and applies what it set aside only at
        // the end: a rebase that stops again before it (at a break or an edit, with no editor on
        // a message on the way) walks nowhere.
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--continue"}, .waits = false, .stopped = Stopped::rebase,
         .exit_code = 1},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--continue"}, .waits = false,
         .stopped = Stopped::rebase_apply, .exit_code = 1},
        {.at = "n", .pipe = Pipe::head, .args = {"merge", "--continue"}, .waits = false, .stopped = Stopped::merge,
         .exit_code = 128},
        {.at = "n", .pipe = Pipe::head, .args = {"commit", "-q", "-m", "x"}, .waits = false, .stopped = Stopped::merge,
         .exit_code = 128},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--continue"}, .waits = false, .stopped = Stopped::edits},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--skip"}, .waits = false, .stopped = Stopped::edits},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--continue"}, .waits = true, .stopped = Stopped::edit_reword},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--skip"}, .waits = true, .stopped = Stopped::edit_pick},
        {.at = "n", .pipe = Pipe::head, .args = {"rebase", "--continue"}, .waits = true, .staged = "e1.txt",
         .stopped = Stopped::edits},
        // Every walk, and each command that reads the index against the work tree or checks a
        // tree out over it, opens info/exclude and the user's excludes file first.
        {".", Pipe::info_exclude, porcelain, true},
        {".", Pipe::info_exclude, {"status", "--porcelain", "-uno"}, true},
        {".", Pipe::info_exclude, {"commit", "-q", "-m", "x"}, true, {}, "a.txt"},
        {".", Pipe::info_exclude, {"merge", "-q", "side"}, true},
        {".", Pipe::info_exclude, {"--git-dir=.git", "--work-tree=.", "checkout", "-q", "side"}, true},
        {".", Pipe::info_exclude, {"reset", "-q", "--soft", "HEAD"}, false},
        {".", Pipe::info_exclude, {"ls-files", "-z"}, false},
        {".", Pipe::info_exclude, {"diff", "HEAD"}, true},
        {".", Pipe::info_exclude, {"diff", "--cached", "--quiet"}, true},
        {".", Pipe::info_exclude, {"diff", "--stat", "HEAD..side"}, false},
        {".", Pipe::info_exclude, {"diff", "HEAD", "side"}, false},
        {".", Pipe::excludes_file, {"add", "-A", "--dry-run"}, true},
        {".", Pipe::excludes_file, {"checkout", "-q", "side"}, true},
        {".", Pipe::excludes_file, {"log", "-1"}, false},
        {".", Pipe::user_ignore, {"stash", "push", "-q"}, true, {}, "a.txt"},
        {".", Pipe::user_ignore, {"stash", "list"}, false},
        // A device there is opened at once and read as empty: /dev/null as core.excludesFile.
        {".", Pipe::head_beside_null_excludes, {"status", "--porcelain"}, false},
        {".", Pipe::head_beside_null_excludes, {"commit", "-q", "-m", "x"}, false, {}, "a.txt"},
        // And so is one at a .gitignore git judges a name beside.
        {"u", Pipe::head_beside_device_ignore_rules, porcelain, false},
        {"u", Pipe::head_beside_device_ignore_rules, {"clean", "-n", "-d"}, false},
        // git reads a short line of a nested HEAD, which the null device ends at once, and
        // commondir only past a HEAD it takes, to its end: the null device, and the terminal of a
        // session that has none, stop it there.
        {"n", Pipe::head_beside_null_head, porcelain, false},
        {.at = "n", .pipe = Pipe::head_beside_null_commondir, .args = porcelain, .waits = false, .exit_code = 128},
        {.at = "n", .pipe = Pipe::head_beside_tty_commondir, .args = {"clean", "-n", "-d"}, .waits = false,
         .exit_code = 128},
        {"n", Pipe::commondir_past_bad_head, porcelain, false},
        {"n", Pipe::commondir_past_linked_head, porcelain, true},
        // A branch made or reset at HEAD, or HEAD detached there, with no start point moves
        // nothing and reads neither; checkout does that for `checkout -b <name>` alone.
        {".", Pipe::info_exclude, {"switch", "-q", "-c", "n1"}, false},
        {".", Pipe::excludes_file, {"switch", "-q", "--detach"}, false},
        {".", Pipe::info_exclude, {"switch", "-q", "-C", "side", "--no-track"}, false},
        {".", Pipe::info_exclude, {"switch", "-q", "-c", "n1", "main"}, true},
        {".", Pipe::info_exclude, {"switch", "-q", "--orphan", "o"}, true},
        // A switch's one word is a local branch (or a remote-tracking branch's name, guessed), or
        // with -c or --detach a commit; git stops on any other.
        {".", Pipe::info_exclude, {"switch", "-q", "-"}, true},
        {".", Pipe::info_exclude, {"switch", "-q", "--detach", "HEAD~0"}, true},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "feat"}, .waits = true, .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "--no-guess", "feat"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "nothing"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::excludes_file, .args = {"switch", "-q", "HEAD~0"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-c", "n1", "nothing"}, .waits = false,
         .exit_code = 128},
        {".", Pipe::info_exclude, {"checkout", "-b", "n1"}, false},
        {".", Pipe::excludes_file, {"-c", "core.quotePath=false", "checkout", "-b", "n1"}, false},
        {".", Pipe::info_exclude, {"checkout", "-q", "-b", "n1"}, true},
        {".", Pipe::info_exclude, {"checkout", "-q", "side", "--"}, true},
        {".", Pipe::info_exclude, {"checkout", "-q", "side", "s.txt"}, false},
        // One word is a revision where it names one (a commit switches), else a path where a file
        // stands there, else the one remote-tracking branch of that name (or checkout.defaultRemote's
        // among several) a branch is made of, else a path git may fail to match.
        {".", Pipe::info_exclude, {"checkout", "a.txt"}, false},
        {".", Pipe::excludes_file, {"-C", "src", "checkout", "b.txt"}, false},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "a.txt"}, .waits = false, .removed = "a.txt"},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "a.txt"}, .waits = true,
         .tracking = {"origin/a.txt"}, .removed = "a.txt"},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "feat"}, .waits = true, .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "feat", "--"}, .waits = true,
         .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::excludes_file, .args = {"-c", "checkout.defaultRemote=up", "checkout", "-q", "feat"},
         .waits = true, .tracking = {"origin/feat", "up/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "feat"}, .waits = false,
         .tracking = {"origin/feat", "up/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "feat"}, .waits = false, .staged = "feat",
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "--no-guess", "feat"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 1},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-b", "n1", "feat"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "nothing"}, .waits = false, .exit_code = 1},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "HEAD^{tree}"}, .waits = false, .exit_code = 128},
        {".", Pipe::info_exclude, {"checkout", "-q", "main...side"}, true},
        {".", Pipe::user_ignore, {"checkout", "-q", "-"}, true},
        // Told not to overwrite ignored files, a checkout looks for none.
        {".", Pipe::info_exclude, {"checkout", "-q", "--no-overwrite-ignore", "side"}, false},
        {".", Pipe::excludes_file, {"switch", "-q", "--no-overwrite-ignore", "side"}, false},
        {".", Pipe::info_exclude, {"checkout", "-q", "--no-overwrite-ignore", "--overwrite-ignore", "side"}, true},
        // git's checkout keeps --end-of-options among its words: paths, which match nothing here.
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "--end-of-options", "side"}, .waits = false,
         .exit_code = 1},
        // A patch checkout takes the paths from the index, or from the tree its first word names,
        // which it diffs against the work tree; beside a branch made, forced or merged, git stops.
        {".", Pipe::info_exclude, {"checkout", "-q", "-p", "side"}, true},
        {".", Pipe::info_exclude, {"checkout", "-p", "main...side", "a.txt"}, true},
        {".", Pipe::excludes_file, {"checkout", "--patch", "HEAD^{tree}", "--", "src"}, true},
        {".", Pipe::info_exclude, {"checkout", "-p", "-"}, true},
        {".", Pipe::info_exclude, {"checkout", "-p", "--no-patch", "side"}, true},
        {".", Pipe::info_exclude, {"checkout", "-p"}, false},
        {".", Pipe::info_exclude, {"checkout", "-p", "a.txt"}, false},
        {".", Pipe::info_exclude, {"checkout", "-p", "nothing"}, false},
        {".", Pipe::info_exclude, {"checkout", "-p", "--", "side"}, false},
        {".", Pipe::info_exclude, {"checkout", "-p", "main..side"}, false},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-p", "nothing", "--", "a.txt"}, .waits = false,
         .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-p", "HEAD:a.txt"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-p", "side", "a.txt", "--"}, .waits = false,
         .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-p", "-m", "side"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-p", "-b", "n1", "side"}, .waits = false,
         .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-pf", "side"}, .waits = false, .exit_code = 128},
        // Tracking with no branch named makes the branch the remote-tracking name ends in: git
        // stops where that is no branch name, is taken, or the start point is no commit.
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t", "origin/feat"}, .waits = true,
         .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::excludes_file, .args = {"switch", "-q", "--no-track", "refs/remotes/origin/feat"},
         .waits = true, .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "--track", "origin/feat"}, .waits = true,
         .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-c", "n1", "-t", "origin/feat"}, .waits = true,
         .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-C", "side", "-t", "origin/feat"}, .waits = true,
         .tracking = {"origin/feat"}},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t", "side"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "-t", "side"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t"}, .waits = false, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t", "origin/"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t", "origin/nothing"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "--track", "origin/side"}, .waits = false,
         .tracking = {"origin/side"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "-t", "origin/side"}, .waits = false,
         .tracking = {"origin/side"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-t", "origin/feat~0"}, .waits = false,
         .tracking = {"origin/feat"}, .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-c", "n1", "-t", "nothing"}, .waits = false,
         .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"switch", "-q", "-c", "side", "main"}, .waits = false,
         .exit_code = 128},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"checkout", "-q", "-b", "side", "main"}, .waits = false,
         .exit_code = 128},
        // A checkout over an untracked file in the way of what it adds reads the rules of each
        // folder down to it, to tell whether it is ignored, where it may overwrite it; and those
        // of a folder in the way, which it looks into.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"switch", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "-m", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "into"}, .waits = true,
         .untracked = "src/d"},
        {.at = "src/d/w.txt", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt/inner"},
        {.at = "src/d/w.txt/sub", .pipe = Pipe::rules_in_the_way, .args = {"-C", "src", "checkout", "-q", "into"},
         .waits = true, .untracked = "src/d/w.txt/sub/x"},
        {.at = "src/d/w.txt/n", .pipe = Pipe::head, .args = {"switch", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt/inner"},
        {.at = "src/d/w.txt/n", .pipe = Pipe::head, .args = {"checkout", "-q", "-f", "into"}, .waits = false,
         .untracked = "src/d/w.txt/inner"},
        {.at = "src/n", .pipe = Pipe::head, .args = {"checkout", "-q", "into"}, .waits = false, .exit_code = 1,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"switch", "-q", "--detach", "into~0"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "-b", "n1", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "into"}, .waits = false,
         .untracked = "src/d/other.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "-f", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"switch", "-q", "--discard-changes", "into"},
         .waits = true, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"switch", "-q", "--force", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "--no-overwrite-ignore", "into"},
         .waits = false, .exit_code = 1, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"checkout", "-q", "into", "--", "src"}, .waits = false,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_ignored_way, .args = {"checkout", "-q", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        // A merge checks what it merges out the same way, fast-forward or not (ours adds nothing);
        // a fast-forward told --no-overwrite-ignore keeps ignored files and reads no rules, but a
        // merge that is none reads them all the same; one that stops for --ff-only reads none.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-ff", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "resolve", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "side", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d/w.txt", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt/inner"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-overwrite-ignore", "into"},
         .waits = false, .exit_code = 1, .untracked = "src/d/w.txt"},
        {.at = "src/d/w.txt", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-overwrite-ignore", "into"},
         .waits = false, .exit_code = 1, .untracked = "src/d/w.txt/inner"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way,
         .args = {"merge", "-q", "--no-overwrite-ignore", "--no-ff", "into"}, .waits = true, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-overwrite-ignore", "into"},
         .waits = true, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--ff-only", "into"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "ours", "into"}, .waits = false,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "into"}, .waits = false,
         .untracked = "src/d/other.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_ignored_way, .args = {"merge", "-q", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        // A pull from this repository merges the branches it names as they stand, and checks what
        // they add the same way: a rebasing one checks out the branch it rebases onto, or
        // fast-forwards to it; one told nothing of how to reconcile a divergence, or --ff-only
        // (pull.ff=only), stops where it cannot fast-forward; git's pull takes no
        // --no-overwrite-ignore.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", ".", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--no-rebase", ".", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--rebase", ".", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"-c", "pull.rebase=true", "pull", "-q", ".", "into"},
         .waits = true, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"-c", "pull.ff=false", "pull", "-q", ".", "into"},
         .waits = true, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", ".", "into"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", ".", "side", "into"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--ff-only", ".", "into"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"-c", "pull.ff=only", "pull", "-q", ".", "into"},
         .waits = false, .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--no-overwrite-ignore", ".", "into"},
         .waits = false, .exit_code = 129, .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--no-rebase", ".", "into"}, .waits = false,
         .untracked = "src/d/other.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_ignored_way, .args = {"pull", "-q", ".", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        // A merge of FETCH_HEAD alone merges each head the fetch marked for merging; among other
        // names FETCH_HEAD is its first line's head.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "FETCH_HEAD"}, .waits = true,
         .untracked = "src/d/w.txt", .fetched = {".", "into"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "FETCH_HEAD"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true, .fetched = {".", "side", "into"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "side", "FETCH_HEAD"}, .waits = true,
         .untracked = "src/d/w.txt", .fetched = {".", "into", "side"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "side", "FETCH_HEAD"}, .waits = false,
         .untracked = "src/d/w.txt", .fetched = {".", "side", "into"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "FETCH_HEAD"}, .waits = false,
         .untracked = "src/d/w.txt", .fetched = {"here"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--ff-only", "FETCH_HEAD"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true, .fetched = {".", "into"}},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-overwrite-ignore", "FETCH_HEAD"},
         .waits = false, .exit_code = 1, .untracked = "src/d/w.txt", .fetched = {".", "into"}},
        // A subtree merge shifts the other side's tree to fit HEAD's, by the path named or by
        // git's guess: what it adds lands below that folder.
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "subtree", "lib"},
         .waits = true, .untracked = "sub/src/d/w.txt", .subtree = true},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-Xsubtree=sub", "lib"},
         .waits = true, .untracked = "sub/src/d/w.txt", .subtree = true},
        {.at = "sub/src", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-X", "subtree", "lib"},
         .waits = true, .untracked = "sub/src/d/w.txt", .subtree = true},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "lib"}, .waits = false,
         .untracked = "sub/src/d/w.txt", .subtree = true},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "subtree", "lib"},
         .waits = false, .untracked = "sub/src/d/other.txt", .subtree = true},
        // A merge or a pull already up to date writes nothing, whatever stands where HEAD deleted a
        // file of theirs (a rebasing pull's rebase stops there too).
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "into"}, .waits = false,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", ".", "into"}, .waits = false,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--rebase", ".", "into"}, .waits = false,
         .untracked = "src/d/w.txt", .deleted = true},
        // A merge naming FETCH_HEAD reads it as it looks the name up.
        {".", Pipe::fetch_head, {"merge", "-q", "FETCH_HEAD"}, true},
        {".", Pipe::fetch_head, {"merge", "-q", "side", "FETCH_HEAD~0"}, true},
        {".", Pipe::fetch_head, {"merge", "-q", "side"}, false},
        // A rebase checks out the commit it goes onto (the branch named, first), fast-forward or
        // not, and picks each commit of its range there, each checking what stands in the way of
        // what it writes; one already on its onto stops before, unless forced on.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "--onto", "into", "main~0"},
         .waits = true, .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "side", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "-"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "side"}, .waits = true,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "-f", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "into"}, .waits = false,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "into"}, .waits = false,
         .untracked = "src/d/other.txt", .diverged = true},
        // A cherry-pick or a revert merges each commit's change into HEAD, --no-commit too: what
        // it adds or changes (a revert's, what it deleted or changed) is written.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "-n", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "side", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "-"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "main..into"}, .waits = true,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "into"}, .waits = true,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"revert", "--no-edit", "HEAD~0"}, .waits = true,
         .untracked = "src/d/w.txt", .deleted = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "side"}, .waits = false,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"revert", "--no-edit", "HEAD"}, .waits = false,
         .untracked = "src/d/w.txt", .diverged = true},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "main~0..main"}, .waits = false,
         .exit_code = 128, .untracked = "src/d/w.txt", .diverged = true},
        // A folder renamed on one side takes along what the other adds in it: git writes
        // src/e/w.txt where src/d became src/e, for a merge, a pick, a revert, each pick of a
        // rebase and a rebasing pull, and a file moved into the folder alike (-X no-renames
        // or merge.renames=false still find the folder's files renamed whole); with folder
        // renames off, or another strategy than ort (recursive stops on the untracked file
        // without reading the rules), it never looks at src/e.
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-edit", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-edit", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::theirs},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-edit", "into"}, .waits = true,
         .untracked = "src/e/b.txt", .renamed = Renamed::moved_in},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "main~1..into"}, .waits = true,
         .untracked = "src/e/b.txt", .renamed = Renamed::moved_in},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"revert", "--no-edit", "HEAD~1"}, .waits = true,
         .untracked = "src/e/w.txt", .deleted = true, .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "main", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "--onto", "main", "main~1", "into"},
         .waits = true, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"rebase", "-q", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::theirs},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"pull", "-q", "--rebase", ".", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::theirs},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"-c", "merge.directoryRenames=true", "merge", "-q", "into"},
         .waits = true, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-X", "no-renames", "into"}, .waits = true,
         .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"-c", "merge.renames=false", "cherry-pick", "into"},
         .waits = true, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "--no-edit", "into"}, .waits = false,
         .exit_code = 1, .untracked = "src/d/w.txt", .renamed = Renamed::ours},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "into"}, .waits = false,
         .exit_code = 1, .untracked = "src/d/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"-c", "merge.directoryRenames=false", "merge", "-q", "into"},
         .waits = false, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "resolve", "into"}, .waits = false,
         .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"merge", "-q", "-s", "recursive", "into"}, .waits = false,
         .exit_code = 1, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        {.at = "src/e", .pipe = Pipe::rules_in_the_way, .args = {"cherry-pick", "--strategy=recursive", "into"},
         .waits = false, .exit_code = 1, .untracked = "src/e/w.txt", .renamed = Renamed::ours},
        // read-tree --prefix -u writes the tree below the prefix (named from the top), over what
        // is untracked there.
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "--prefix=sub/", "-u", "into"},
         .waits = true, .untracked = "sub/src/d/w.txt"},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"-C", "src", "read-tree", "-n", "--prefix", "sub", "-u", "into"},
         .waits = true, .untracked = "sub/src/d/w.txt"},
        {.at = "sub/src", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-u", "--prefix=sub/", "into"},
         .waits = true, .untracked = "sub/src/d"},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "--prefix=sub/", "into"},
         .waits = false, .untracked = "sub/src/d/w.txt"},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "--prefix=sub/", "-u", "main"},
         .waits = false, .untracked = "sub/src/d/w.txt"},
        {.at = "sub/src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "--prefix=sub/", "-u", "into"},
         .waits = false, .untracked = "sub/src/d/other.txt"},
        // read-tree -m -u merges the trees it names into the work tree: the last over the one
        // before it, or over the index alone; --reset overwrites what is in the way, and without
        // -u nothing is written.
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-u", "-m", "HEAD", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-mu", "into"}, .waits = true,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-n", "-u", "-m", "main", "main", "into"},
         .waits = true, .untracked = "src/d/w.txt"},
        {.at = "src/d/w.txt", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-u", "-m", "HEAD", "into"},
         .waits = true, .untracked = "src/d/w.txt/inner"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-u", "--reset", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-m", "HEAD", "into"}, .waits = false,
         .untracked = "src/d/w.txt"},
        {.at = "src/d", .pipe = Pipe::rules_in_the_way, .args = {"read-tree", "-u", "-m", "HEAD", "main"}, .waits = false,
         .untracked = "src/d/w.txt"},
        // blame reads them where the work tree is the final version: no revision named.
        {".", Pipe::info_exclude, {"blame", "-s", "-n", "a.txt"}, true},
        {".", Pipe::info_exclude, {"blame", "--", "src/b.txt"}, true},
        {".", Pipe::info_exclude, {"blame", "--since", "3.weeks", "a.txt"}, true},
        {".", Pipe::info_exclude, {"blame", "HEAD", "--", "a.txt"}, false},
        {".", Pipe::excludes_file, {"blame", "-L", "1,1", "side", "s.txt"}, false},
        {".", Pipe::info_exclude, {"annotate", "a.txt"}, true},
        // A diff reads revisions until a word that is none, the paths: one tree, no blob, reads them.
        {".", Pipe::info_exclude, {"diff", "HEAD", "a.txt"}, true},
        {".", Pipe::info_exclude, {"diff", "-S", "side", "HEAD", "src"}, true},
        {".", Pipe::excludes_file, {"diff", "--stat", "main~0", "src", "a.txt"}, true},
        {".", Pipe::info_exclude, {"diff", "HEAD", "side", "a.txt"}, false},
        {".", Pipe::info_exclude, {"diff", "HEAD:a.txt", "a.txt"}, false},
        // A merge that is up to date moves nothing and reads neither; a pull from this
        // repository merges what it names here, and a rebasing one reads them all the same.
        {".", Pipe::info_exclude, {"merge", "-q", "main"}, false},
        {".", Pipe::excludes_file, {"merge", "-q", "--no-ff", "main", "HEAD~0"}, false},
        // A fast-forward told --no-overwrite-ignore keeps ignored files, and one that stops for
        // --ff-only writes nothing: neither reads them; a merge that is none reads them whatever
        // it is told.
        {".", Pipe::info_exclude, {"merge", "-q", "--no-overwrite-ignore", "side"}, false},
        {".", Pipe::info_exclude, {"-c", "merge.ff=only", "merge", "-q", "--no-overwrite-ignore", "side"}, false},
        {".", Pipe::info_exclude, {"-c", "merge.ff=false", "merge", "-q", "--no-overwrite-ignore", "side"}, true},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"merge", "-q", "--no-overwrite-ignore", "side", "into"},
         .waits = true, .untracked = "x.txt"},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"merge", "-q", "--ff-only", "into"}, .waits = false,
         .exit_code = 128, .untracked = "x.txt", .diverged = true},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"-c", "merge.ff=only", "merge", "-q", "into"}, .waits = false,
         .exit_code = 128, .untracked = "x.txt", .diverged = true},
        {.at = ".", .pipe = Pipe::info_exclude, .args = {"merge", "-q", "--no-overwrite-ignore", "into"}, .waits = true,
         .untracked = "x.txt", .diverged = true},
        {".", Pipe::info_exclude, {"pull", "-q", "--no-rebase", ".", "main"}, false},
        {".", Pipe::user_ignore, {"pull", "-q", "--ff-only", ".", "main"}, false},
        {".", Pipe::info_exclude, {"pull", "-q", "--no-rebase", ".", "main", "side"}, true},
        {".", Pipe::info_exclude, {"-c", "pull.rebase=true", "pull", "-q", ".", "main"}, true},
        // git reads attributes to filter a file's content between the work tree and the index (a
        // refresh reads each entry again whose stat data changed), to write a file out, and to
        // show or merge a file's content: the top ones (info/attributes, core.attributesFile or
        // the user's, the system's) and the .gitattributes of each folder down to a path it asks
        // about, which it opens without following a link.
        {.at = ".", .pipe = Pipe::attributes, .args = {"update-index", "-q", "--refresh"}, .waits = true, .touched = "a.txt"},
        {.at = ".", .pipe = Pipe::attributes, .args = {"status", "--porcelain"}, .waits = true, .touched = "a.txt"},
        {.at = "src", .pipe = Pipe::attributes, .args = {"status", "--porcelain", "-uno"}, .waits = true,
         .touched = "src/b.txt"},
        {.at = ".", .pipe = Pipe::info_attributes, .args = {"diff", "--stat"}, .waits = true, .touched = "a.txt"},
        {.at = ".", .pipe = Pipe::attributes_file, .args = {"diff"}, .waits = true, .touched = "a.txt"},
        {.at = ".", .pipe = Pipe::user_attributes, .args = {"add", "-A"}, .waits = true, .touched = "a.txt"},
        {.at = "src", .pipe = Pipe::attributes, .args = {"add", "--", "src/b.txt"}, .waits = true, .touched = "src/b.txt"},
        {.at = ".", .pipe = Pipe::attributes, .args = {"checkout", "--", "a.txt"}, .waits = true, .removed = "a.txt"},
        {.at = ".", .pipe = Pipe::attributes, .args = {"reset", "-q", "--hard"}, .waits = true, .touched = "a.txt"},
        {".", Pipe::attributes, {"reset", "-q", "--soft", "HEAD"}, false},
        {".", Pipe::info_attributes, {"merge", "-q", "side"}, true},
        {.at = ".", .pipe = Pipe::attributes, .args = {"merge", "-q", "--no-edit", "both"}, .waits = true,
         .edits_both = true},
        // read-tree writes files out with -u; a merge, even of the index alone, reads the ignore
        // rules, and hashes a tracked .gitignore whose stat data does not match through its
        // attributes (clean, and check-ignore told not to read the index, read the file).
        {.at = ".", .pipe = Pipe::attributes, .args = {"read-tree", "-m", "-u", "HEAD", "both"}, .waits = true,
         .edits_both = true},
        {.at = ".", .pipe = Pipe::info_attributes, .args = {"read-tree", "-i", "-m", "HEAD", "both"}, .waits = true,
         .touched = ".gitignore", .edits_both = true, .racy_index = true},
        {.at = ".", .pipe = Pipe::attributes, .args = {"check-ignore", "-q", "--no-index", "ig/x"}, .waits = false,
         .exit_code = 0, .touched = ".gitignore"},
        {.at = ".", .pipe = Pipe::attributes, .args = {"clean", "-n"}, .waits = false, .touched = ".gitignore"},
        {.at = ".", .pipe = Pipe::attributes, .args = {"mv", "a.txt", "z.txt"}, .waits = true, .touched = "a.txt"},
        {".", Pipe::attributes, {"hash-object", "--stdin"}, false, "x\n"},
        {".", Pipe::attributes_file, {"hash-object", "--stdin", "--path", "a.txt"}, true, "x\n"},
        {".", Pipe::info_attributes, {"maintenance", "run", "--task=commit-graph"}, false},
        {".", Pipe::attributes, {"merge", "-q", "main"}, false},
        {".", Pipe::attributes_file, {"rebase", "-q", "side"}, true},
        {".", Pipe::attributes, {"switch", "-q", "side"}, true},
        {".", Pipe::attributes, {"switch", "-q", "-c", "n1"}, false},
        {.at = ".", .pipe = Pipe::user_attributes, .args = {"stash", "push", "-q"}, .waits = true, .staged = "a.txt"},
        {".", Pipe::attributes, {"log", "-p", "-1", "side"}, true},
        {".", Pipe::attributes_file, {"show", "--stat", "side"}, true},
        {".", Pipe::attributes, {"log", "--oneline"}, false},
        {".", Pipe::info_attributes, {"rev-parse", "HEAD"}, false},
        {".", Pipe::attributes, {"ls-files", "-z"}, false},
        {".", Pipe::attributes, {"cat-file", "-p", "HEAD:a.txt"}, false},
        {".", Pipe::attributes, {"branch", "--list"}, false},
        // Packing the history reads the attributes of every folder a path of it stood in, and git's
        // gc --auto after a commit, a merge or a fetch packs it where more packs stand than
        // gc.autoPackLimit (or more loose objects than gc.auto's limit).
        {".", Pipe::history_attributes, {"repack", "-q", "-a", "-d"}, true},
        {".", Pipe::history_attributes, {"-c", "gc.autoPackLimit=1", "-c", "gc.autoDetach=false", "commit", "-q", "--allow-empty", "-m", "x"}, true},
        {".", Pipe::history_attributes, {"-c", "gc.autoPackLimit=1", "-c", "gc.autoDetach=false", "merge", "-q", "side"}, true},
        {".", Pipe::history_attributes, {"-c", "gc.autoPackLimit=1", "-c", "gc.autoDetach=false", "fetch", "-q", ".", "side"}, true},
        {".", Pipe::history_attributes, {"-c", "gc.autoDetach=false", "commit", "-q", "--allow-empty", "-m", "x"}, false},
        {".", Pipe::history_attributes,
         {"-c", "gc.autoPackLimit=1", "-c", "maintenance.auto=false", "commit", "-q", "--allow-empty", "-m", "x"}, false},
        {".", Pipe::history_attributes, {"-c", "gc.autoPackLimit=1", "-c", "gc.auto=0", "merge", "-q", "side"}, false},
        // A diff of the history reads the attributes of the folders its paths stand in, tracked now or not.
        {".", Pipe::history_attributes, {"log", "-p"}, true},
        {".", Pipe::history_attributes, {"show", "HEAD"}, true},
        {".", Pipe::history_attributes, {"diff", "HEAD~1", "HEAD"}, true},
        {".", Pipe::history_attributes, {"log", "--oneline"}, false},
        {".", Pipe::history_attributes, {"show", "-s", "HEAD"}, false},
        {".", Pipe::history_attributes, {"diff"}, false},
        {".", Pipe::nested_history_attributes, {"show", "HEAD"}, true},
        {".", Pipe::nested_history_attributes, {"log", "--oneline"}, false},
        // archive reads the attributes of the tree it archives, and the top ones.
        {".", Pipe::info_attributes, {"archive", "HEAD"}, true},
        {".", Pipe::attributes, {"archive", "HEAD"}, false},
        // check-attr asks about the paths it is given alone.
        {"src", Pipe::attributes, {"check-attr", "-a", "a.txt"}, false},
        {"src", Pipe::attributes, {"check-attr", "-a", "--", "src/b.txt"}, true},
        {"src", Pipe::attributes, {"-C", "src", "check-attr", "-a", "b.txt"}, true},
        // A link there is not followed, and the null device reads as empty.
        {.at = ".", .pipe = Pipe::attributes_link, .args = {"status", "--porcelain"}, .waits = false, .touched = "a.txt"},
        {.at = "src", .pipe = Pipe::attributes_link, .args = {"diff"}, .waits = false, .touched = "src/b.txt"},
        {.at = ".", .pipe = Pipe::null_attributes_file, .args = {"status", "--porcelain"}, .waits = false,
         .touched = "a.txt"},
        // What adds untracked files asks the attributes of each: those of its untracked folders too.
        {"new", Pipe::untracked_attributes, {"add", "-A"}, true},
        {"new/deep", Pipe::untracked_attributes, {"add", "--dry-run", "--", "new"}, true},
        {"new", Pipe::untracked_attributes, {"stash", "push", "-q", "-u"}, true},
        {"new", Pipe::untracked_attributes, {"add", "--dry-run", "--", "a.txt"}, false},
        {"ign", Pipe::untracked_attributes, {"add", "-A"}, false},
        {"new", Pipe::lone_attributes, {"add", "-A"}, false},
        {"new", Pipe::untracked_attributes, {"status", "--porcelain", "-uall"}, false},
        {"new", Pipe::untracked_attributes, {"clean", "-n", "-d"}, false},
    };
    test::TempEnv env;
    // The same repository in `top`: .gitignore, a.txt and src/b.txt tracked, the pipe planted.
    const auto plant = [&env](const fs::path& top, const Row& row) {
        test::GitRepo repo(top);
        repo.write(".gitignore", "ig/\nign/\n");
        repo.write("a.txt", "a\n");
        repo.write("src/b.txt", "b\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "first"});
        repo.git({"branch", "side"});
        repo.git({"checkout", "-q", "side"});
        repo.commit_file("s.txt", "s\n", "on side");
        repo.git({"checkout", "-q", "main"});
        const bool edit_stop =
            row.stopped == Stopped::edits || row.stopped == Stopped::edit_reword || row.stopped == Stopped::edit_pick;
        const auto stage = [&] {
            repo.write(row.staged, "changed\n");
            repo.git({"add", "--", row.staged});
        };
        if (row.staged && !edit_stop) stage();
        for (const std::string& branch : row.tracking) {
            const std::string remote = branch.substr(0, branch.find('/'));
            repo.git({"config", "remote." + remote + ".url", (top / "nowhere").string()});
            repo.git({"config", "remote." + remote + ".fetch", "+refs/heads/*:refs/remotes/" + remote + "/*"});
            repo.git({"update-ref", "refs/remotes/" + branch, "side"});
        }
        if (row.removed) fs::remove(top / row.removed);
        if (row.untracked) {
            if (row.renamed != Renamed::none) {
                repo.commit_file("src/d/k.txt", "k\nk\nk\n", "k");
                repo.commit_file("src/d/l.txt", "l\nl\nl\n", "l");
            }
            repo.git({"checkout", "-q", "-b", "into"});
            if (row.renamed == Renamed::theirs) {
                repo.git({"mv", "src/d", "src/e"});
                repo.git({"commit", "-q", "-m", "renamed on into"});
            } else if (row.renamed == Renamed::moved_in) {
                repo.git({"mv", "src/b.txt", "src/d/b.txt"});
                repo.git({"commit", "-q", "-m", "moved in"});
            } else {
                repo.commit_file("src/d/w.txt", "theirs\n", "into");
            }
            repo.git({"checkout", "-q", "main"});
            if (row.renamed == Renamed::theirs) repo.commit_file("src/d/w.txt", "mine\n", "added on main");
            if (row.pipe == Pipe::rules_in_ignored_way) repo.write("src/.gitignore", "d/\n");
            if (row.deleted) {
                repo.git({"merge", "-q", "into"});
                repo.git({"rm", "-q", "src/d/w.txt"});
                repo.git({"commit", "-q", "-m", "deleted"});
            }
            if (row.renamed == Renamed::ours || row.renamed == Renamed::moved_in) {
                repo.git({"mv", "src/d", "src/e"});
                repo.git({"commit", "-q", "-m", "renamed"});
            }
            if (row.diverged) repo.commit_file("m.txt", "m\n", "mine");
            if (row.subtree) {
                repo.git({"checkout", "-q", "--orphan", "lib"});
                repo.git({"rm", "-rfq", "."});
                repo.commit_file("l.txt", "l\n", "lib");
                repo.git({"checkout", "-q", "main"});
                repo.git({"merge", "-q", "-s", "ours", "--no-commit", "--allow-unrelated-histories", "lib"});
                repo.git({"read-tree", "--prefix=sub/", "-u", "lib"});
                repo.git({"commit", "-q", "-m", "lib below sub"});
                repo.git({"checkout", "-q", "lib"});
                repo.commit_file("src/d/w.txt", "theirs\n", "lib's");
                repo.git({"checkout", "-q", "main"});
            }
            repo.write(row.untracked, "mine\n");
        }
        if (!row.fetched.empty()) {
            repo.git({"config", "remote.here.url", "."});
            repo.git({"config", "remote.here.fetch", "+refs/heads/*:refs/remotes/here/*"});
            repo.git({"config", "branch.main.remote", "here"});
            repo.git({"config", "branch.main.merge", "refs/heads/side"});
            std::vector<std::string> fetch{"fetch", "-q"};
            fetch.insert(fetch.end(), row.fetched.begin(), row.fetched.end());
            repo.git(fetch);
        }
        if (edit_stop) {
            repo.commit_file("e1.txt", "1\n", "e1");
            repo.commit_file("e2.txt", "2\n", "e2");
            repo.write("a.txt", "changed\n");
            const char* second = row.stopped == Stopped::edits ? "edit" : row.stopped == Stopped::edit_reword ? "reword" : "pick";
            const std::string todo = std::string("sed -i -e '1s/^pick/edit/' -e '2s/^pick/") + second + "/'";
            repo.git({"-c", "sequence.editor=" + todo, "rebase", "-q", "-i", "--autostash", "HEAD~2"});
            if (!fs::exists(top / ".git/rebase-merge/autostash")) throw std::runtime_error("the rebase did not stop");
            if (row.staged) stage();
        } else if (row.stopped != Stopped::none) {
            repo.git({"checkout", "-q", "-b", "clash"});
            repo.commit_file("src/b.txt", "clash\n", "clash");
            repo.git({"checkout", "-q", "main"});
            repo.commit_file("src/b.txt", "mine\n", "mine");
            if (row.stopped != Stopped::clean) repo.write("a.txt", "changed\n");
            std::vector<std::string> stop{"rebase", "--autostash", "clash"};
            if (row.stopped == Stopped::merge) stop = {"merge", "--autostash", "clash"};
            if (row.stopped == Stopped::rebase_apply) stop = {"rebase", "--apply", "--autostash", "clash"};
            if (repo.git_result(stop).exit_code == 0) throw std::runtime_error("the stop did not stop");
            if (row.resolved) {
                repo.write("src/b.txt", "both\n");
                repo.git({"add", "--", "src/b.txt"});
            }
        }
        if (row.edits_both) {
            repo.git({"checkout", "-q", "-b", "both"});
            repo.commit_file("a.txt", "a\nt\n", "theirs");
            repo.git({"checkout", "-q", "main"});
            repo.commit_file("a.txt", "m\na\n", "mine");
        }
        if (row.touched)
            fs::last_write_time(top / row.touched, fs::last_write_time(top / row.touched) - std::chrono::hours(24 * 400));
        if (row.racy_index)
            fs::last_write_time(top / ".git/index", fs::file_time_type::clock::now() - std::chrono::hours(24 * 500));
        if (row.pipe == Pipe::info_attributes) return test::make_fifo(top / ".git/info/attributes");
        if (row.pipe == Pipe::fetch_head) return test::make_fifo(top / ".git/FETCH_HEAD");
        if (row.pipe == Pipe::history_attributes || row.pipe == Pipe::nested_history_attributes) {
            const std::string old = row.pipe == Pipe::history_attributes ? "old" : "src/old";
            repo.commit_file(old + "/o.txt", "o\n", "old");
            repo.git({"repack", "-q"});
            repo.git({"rm", "-q", "-r", old});
            repo.git({"commit", "-q", "-m", "no old"});
            repo.git({"repack", "-q"});
            fs::create_directories(top / old);
            return test::make_fifo(top / old / ".gitattributes");
        }
        if (row.pipe == Pipe::attributes_file || row.pipe == Pipe::null_attributes_file) {
            const fs::path file = top.parent_path() / (top.filename().string() + "-attributes");
            repo.git({"config", "core.attributesFile", row.pipe == Pipe::attributes_file ? file.string() : "/dev/null"});
            if (row.pipe == Pipe::attributes_file) return test::make_fifo(file);
            fs::create_directories(top / "ig");
            return test::make_fifo(top / "ig/.gitattributes");
        }
        if (row.pipe == Pipe::user_attributes) {
            fs::create_directories(env.config_home() / "git");
            fs::remove(env.config_home() / "git/attributes");
            return test::make_fifo(env.config_home() / "git/attributes");
        }
        if (row.pipe == Pipe::untracked_attributes || row.pipe == Pipe::lone_attributes) {
            const fs::path at = top / row.at;
            fs::create_directories(at);
            if (row.pipe == Pipe::untracked_attributes) std::ofstream(at / "x") << "x\n";
            return test::make_fifo(at / ".gitattributes");
        }
        if (row.pipe == Pipe::attributes || row.pipe == Pipe::attributes_link) {
            const fs::path at = (top / row.at).lexically_normal();
            if (row.pipe == Pipe::attributes) return test::make_fifo(at / ".gitattributes");
            const fs::path pipe = test::make_fifo(top.parent_path() / (top.filename().string() + "-linked"));
            fs::create_symlink(pipe, at / ".gitattributes");
            return pipe;
        }
        if (row.pipe == Pipe::info_exclude) {
            fs::remove(top / ".git/info/exclude");
            return test::make_fifo(top / ".git/info/exclude");
        }
        if (row.pipe == Pipe::excludes_file) {
            const fs::path file = top.parent_path() / (top.filename().string() + "-ignore");
            repo.git({"config", "core.excludesFile", file.string()});
            return test::make_fifo(file);
        }
        if (row.pipe == Pipe::head_beside_null_excludes || row.pipe == Pipe::head_beside_device_ignore_rules ||
            row.pipe == Pipe::head_beside_null_head || row.pipe == Pipe::head_beside_null_commondir ||
            row.pipe == Pipe::head_beside_tty_commondir) {
            if (row.pipe == Pipe::head_beside_null_excludes) {
                repo.git({"config", "core.excludesFile", "/dev/null"});
            } else if (row.pipe != Pipe::head_beside_device_ignore_rules) {
                const fs::path git_dir = top / row.at / ".git";
                fs::create_directories(git_dir / "objects");
                fs::create_directories(git_dir / "refs");
                if (row.pipe == Pipe::head_beside_null_head) {
                    // Only a privileged user makes a device; where none can be made, a link to
                    // one, which git does not follow there.
                    if (::mknod((git_dir / "HEAD").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                        fs::create_symlink("/dev/null", git_dir / "HEAD");
                } else {
                    std::ofstream(git_dir / "HEAD") << "ref: refs/heads/main\n";
                    fs::create_symlink(row.pipe == Pipe::head_beside_tty_commondir ? "/dev/tty" : "/dev/null",
                                       git_dir / "commondir");
                }
            } else {
                // /dev/null's own device; where no device can be made here, an empty file.
                fs::create_directories(top / row.at);
                if (::mknod((top / row.at / ".gitignore").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                    std::ofstream(top / row.at / ".gitignore");
            }
            fs::create_directories(top / "ig/n/.git/objects");
            fs::create_directories(top / "ig/n/.git/refs");
            return test::make_fifo(top / "ig/n/.git/HEAD");
        }
        if (row.pipe == Pipe::user_ignore) {
            fs::create_directories(env.config_home() / "git");
            fs::remove(env.config_home() / "git/ignore");
            return test::make_fifo(env.config_home() / "git/ignore");
        }
        const fs::path at = (top / row.at).lexically_normal();
        fs::create_directories(at);
        if (row.pipe == Pipe::repository_ignore_rules) {
            test::GitRepo nested(at);
            nested.commit_file("x.txt", "x\n", "nested");
        }
        if (row.pipe == Pipe::ignore_rules || row.pipe == Pipe::repository_ignore_rules ||
            row.pipe == Pipe::rules_in_the_way || row.pipe == Pipe::rules_in_ignored_way) {
            fs::remove(at / ".gitignore");
            return test::make_fifo(at / ".gitignore");
        }
        fs::path git_dir = at / ".git";
        if (row.pipe == Pipe::gitfile_head) {
            git_dir = top.parent_path() / (top.filename().string() + "-elsewhere");
            std::ofstream(at / ".git") << "gitdir: " << git_dir.string() << "\n";
        }
        fs::create_directories(git_dir / "objects");
        fs::create_directories(git_dir / "refs");
        if (row.pipe == Pipe::commondir) std::ofstream(git_dir / "HEAD") << "ref: refs/heads/main\n";
        else if (row.pipe == Pipe::commondir_past_bad_head) std::ofstream(git_dir / "HEAD") << "main\n";
        else if (row.pipe == Pipe::commondir_past_linked_head) fs::create_symlink("refs/heads/main", git_dir / "HEAD");
        else return test::make_fifo(git_dir / "HEAD");
        return test::make_fifo(git_dir / "commondir");
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += " " + arg;
        SCOPED_TRACE(std::string(row.at) + ":" + shown);
        TempDir dir("qm-walk");
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            PipeWatch watch(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = row.args;
            cmd.env = git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            if (!row.input.empty()) cmd.input = row.input;
            const auto own = process::run(cmd);
            ASSERT_TRUE(own);
            ASSERT_EQ(watch.opened(), row.waits) << "git's own run";
            if (!row.waits) {
                EXPECT_EQ(own->exit_code, std::optional<int>(row.exit_code)) << "git's own run";
            }
            // The next copy's own git runs would read it.
            if (row.pipe == Pipe::user_ignore || row.pipe == Pipe::user_attributes) fs::remove(pipe);
        }
        const fs::path pipe = plant(dir.path() / "r", row);
        PipeWatch watch(pipe);
        std::string op;
        for (std::size_t i = 0; i < row.args.size() && op.empty(); ++i) {
            if (row.args[i] == "-c" || row.args[i] == "-C" || row.args[i] == "--git-dir" || row.args[i] == "--work-tree") ++i;
            else if (!row.args[i].starts_with('-')) op = row.args[i];
        }
        try {
            RunOptions options;
            if (!row.input.empty()) options.input = row.input;
            const GitOutput ran = run_git((dir.path() / "r").string(), row.args, options);
            EXPECT_FALSE(row.waits) << "not refused";
            EXPECT_EQ(ran.exit_code, std::optional<int>(row.exit_code)) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(row.waits) << e.text();
            EXPECT_EQ(e.kind(), ErrorKind::Git);
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git " + op + " "),
                      std::string::npos)
                << e.text();
            // What the window shows names the file to remove: the user-error sanitiser takes
            // other paths out of a text.
            EXPECT_NE(sanitize_user_error(e).find(pipe.string() + " is not a regular file"), std::string::npos)
                << sanitize_user_error(e);
        }
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        if (row.pipe == Pipe::user_ignore || row.pipe == Pipe::user_attributes) fs::remove(pipe);
    }
}

// git's status, showing an untracked folder as one (-unormal, no ignored files), asks only
// whether it holds a file: it reads the folder's names in the order the folder gives them, and
// stops at the first file, never reaching a pipe in a folder after it. Which comes first is the
// file system's to say, so each shape is planted with several names, made in either order, and
// git's run on one copy says whether it waits; the runner must refuse exactly where git waited,
// on a second copy whose folder gives its names in the same order. Any other walk goes on.
TEST(UntrackedWalk, AStatusStopsAtAnUntrackedFoldersFirstFile) {
    test::TempEnv env;
    struct Shape {
        std::vector<std::string> args;
        bool stops;  // git stops at the first file
    };
    const Shape shapes[] = {
        {{"status", "--porcelain"}, true},
        {{"commit", "--dry-run", "-q"}, true},
        {{"status", "--porcelain", "-uall"}, false},
        {{"-c", "status.showUntrackedFiles=all", "status", "--porcelain"}, false},
        {{"status", "--porcelain", "--ignored"}, false},
        {{"clean", "-n", "-d"}, false},
    };
    // u/<file> beside u/deep/n, whose HEAD is the pipe; the file made first or last.
    const auto plant = [](const fs::path& top, const std::string& file, bool file_first) {
        test::GitRepo repo(top);
        repo.commit_file("a.txt", "a\n", "first");
        fs::create_directories(top / "u");
        if (file_first) std::ofstream(top / "u" / file) << "f\n";
        fs::create_directories(top / "u/deep/n/.git/objects");
        fs::create_directories(top / "u/deep/n/.git/refs");
        if (!file_first) std::ofstream(top / "u" / file) << "f\n";
        return test::make_fifo(top / "u/deep/n/.git/HEAD");
    };
    const auto order = [](const fs::path& folder) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* e = dir ? ::readdir(dir) : nullptr)
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
        if (dir) ::closedir(dir);
        return names;
    };
    int stopped = 0, reached = 0;
    for (const Shape& shape : shapes)
        for (const char* file : {"a", "f", "m", "q", "z", "zz", "0"})
            for (const bool file_first : {true, false}) {
                std::string shown;
                for (const std::string& arg : shape.args) shown += " " + arg;
                SCOPED_TRACE(std::string("u/") + file + (file_first ? " first:" : " last:") + shown);
                TempDir dir("qm-walk");
                plant(dir.path() / "git", file, file_first);
                const std::vector<std::string> in_order = order(dir.path() / "git/u");
                const bool deep_first = !in_order.empty() && in_order.front() == "deep";
                bool waited = false;
                std::optional<int> git_exit;
                {
                    PipeWatch watch(dir.path() / "git/u/deep/n/.git/HEAD");
                    process::Command cmd;
                    cmd.program = "git";
                    cmd.args = shape.args;
                    cmd.env = git_run_env((dir.path() / "git").string());
                    cmd.cwd = dir.path() / "git";
                    const auto own = process::run(cmd);
                    ASSERT_TRUE(own);
                    git_exit = own->exit_code;
                    waited = watch.opened();
                }
                ASSERT_EQ(waited, !shape.stops || deep_first) << "git's own run";
                if (shape.stops) ++(waited ? reached : stopped);
                const fs::path pipe = plant(dir.path() / "r", file, file_first);
                ASSERT_EQ(order(dir.path() / "r/u"), in_order) << "the copy gives its names in another order";
                PipeWatch watch(pipe);
                try {
                    const GitOutput ran = run_git((dir.path() / "r").string(), shape.args);
                    EXPECT_FALSE(waited) << "not refused";
                    EXPECT_EQ(ran.exit_code, git_exit) << ran.stderr;
                } catch (const AppError& e) {
                    EXPECT_TRUE(waited) << e.text();
                    EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe."), std::string::npos)
                        << e.text();
                }
                EXPECT_FALSE(watch.opened()) << "the pipe was opened";
            }
    // Both orders are met among the names.
    EXPECT_GT(stopped, 0) << "no name came before the folder";
    EXPECT_GT(reached, 0) << "no name came after the folder";
}

// A nested commondir that links to a device git's read never comes to the end of (it reads the
// file whole) holds git as a pipe does, with its memory growing as it reads: refused, naming the
// link. git's own run is not made here: its memory would grow without bound. Should the runner
// let git run, the data limit set here ends git at once, and the test fails rather than hangs.
TEST(UntrackedWalk, ANestedCommondirReadWithoutEndIsRefused) {
    test::TempEnv env;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_DATA, &before), 0);
    struct rlimit bounded = before;
    bounded.rlim_cur = std::min<rlim_t>(before.rlim_cur, rlim_t{1} << 30);
    ASSERT_EQ(::setrlimit(RLIMIT_DATA, &bounded), 0);
    struct Restore {
        struct rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_DATA, &limit); }
    } restore{before};
    for (const char* device : {"/dev/zero", "/dev/full", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        TempDir dir("qm-walk");
        test::GitRepo repo(dir.path());
        repo.commit_file("a.txt", "a\n", "first");
        const fs::path git_dir = dir.path() / "n/.git";
        fs::create_directories(git_dir / "objects");
        fs::create_directories(git_dir / "refs");
        std::ofstream(git_dir / "HEAD") << "ref: refs/heads/main\n";
        fs::create_symlink(device, git_dir / "commondir");
        try {
            const GitOutput ran = run_git(dir.path().string(), {"status", "--porcelain"}, {.timeout = std::chrono::seconds(20)});
            ADD_FAILURE() << "not refused: " << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Git);
            EXPECT_NE(e.text().find((git_dir / "commondir").string() + " is not a regular file but a device. git status "),
                      std::string::npos)
                << e.text();
        }
    }
}

// A clone checks its files out before the new work tree holds anything, reading the user's and
// the system's attributes and ignore files on the way: a named pipe there holds git for ever.
// Each row runs git itself (under `timeout`, which tells whether it waited) and then the runner,
// which must refuse exactly those runs, naming the pipe, and let the others clone.
TEST(UntrackedWalk, ACloneWaitsOnNoPipedFileOfTheUsers) {
    TempDir dir("qm-clone-fence");
    test::GitRepo source(dir.path() / "source");
    source.commit_file("a.txt", "a\n", "first");
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / ".config/git");
    ScopedVar home_var("HOME", home.string());
    ScopedVar xdg("XDG_CONFIG_HOME", std::nullopt);
    const fs::path attributes = home / ".config/git/attributes", ignore = home / ".config/git/ignore";
    const fs::path other = home / "other-attributes";
    ASSERT_EQ(::mkfifo(other.c_str(), 0644), 0);
    struct Case {
        const char* name;
        const fs::path* pipe;  // none: no pipe at the user's files
        std::vector<std::string> leading, options;
        bool waits;
    };
    const Case cases[] = {
        {"the user's attributes", &attributes, {}, {}, true},
        {"the user's ignore file", &ignore, {}, {}, true},
        {"nothing checked out", &attributes, {}, {"-n"}, false},
        {"nothing checked out, in a cluster", &attributes, {}, {"-qn"}, false},
        {"a bare clone", &attributes, {}, {"--bare"}, false},
        {"the clone's own setting names another file", &attributes, {}, {"--config", "core.attributesFile=/dev/null"}, false},
        {"a setting before the command names another file", &attributes, {"-c", "core.attributesFile=/dev/null"}, {}, false},
        {"a setting before the command wins over the clone's", nullptr, {"-c", "core.attributesFile=" + other.string()},
         {"--config", "core.attributesFile=/dev/null"}, true},
        {"no pipe", nullptr, {}, {}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pipe) ASSERT_EQ(::mkfifo(c.pipe->c_str(), 0644), 0);
        std::vector<std::string> args = c.leading;
        args.push_back("clone");
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(source.path().string());
        const std::string by_git = "by-git-" + std::to_string(n), by_us = "by-us-" + std::to_string(n++);
        std::vector<std::string> argv{"timeout", "3", "git"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(by_git);
        const test::CommandResult git = test::run_command(argv, dir.path());
        ASSERT_EQ(git.exit_code == 124, c.waits) << git.err;
        args.push_back(by_us);
        try {
            const GitOutput ran = run_git(dir.path().string(), args, {.timeout = std::chrono::seconds(20)});
            EXPECT_FALSE(c.waits) << "not refused: " << ran.stderr;
            EXPECT_EQ(ran.exit_code, std::optional<int>(0)) << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_TRUE(c.waits) << e.text();
            const fs::path named = c.pipe ? *c.pipe : other;
            EXPECT_NE(e.text().find(named.string() + " is not a regular file but a named pipe. git clone "), std::string::npos)
                << e.text();
        }
        if (c.pipe) fs::remove(*c.pipe);
    }
}

// The fence learns from git's config where git reads the attributes and ignore rules, and keeps
// that answer for the next run while nothing git reads its settings from has changed. Each row
// runs `git diff` once (the answer kept: the files it came from are older than any change
// could hide in), changes the settings so that core.attributesFile names a named pipe, and
// runs it again: git itself waits on that pipe (under `timeout`), so the runner must refuse,
// naming the pipe, as it would with nothing kept.
TEST(UntrackedWalk, AKeptReadingOfTheSettingsSeesEveryChangeBetweenRuns) {
    TempDir dir("qm-fence-kept");
    const fs::path home = dir.path() / "home", config_home = home / ".config";
    fs::create_directories(config_home / "git");
    ScopedVar home_var("HOME", home.string());
    ScopedVar xdg("XDG_CONFIG_HOME", config_home.string());
    ScopedVar global_var("GIT_CONFIG_GLOBAL", std::nullopt);
    const fs::path pipe = test::make_fifo(dir.path() / "piped-attributes");
    const fs::path plain = dir.path() / "plain-attributes";  // as long a name as the pipe's
    std::ofstream(plain) << "";
    const fs::path other_global = dir.path() / "other-gitconfig";
    std::ofstream(other_global) << "[core]\n\tattributesFile = " << pipe.string() << "\n";
    const auto write = [](const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::app);
        out << text;
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& top)> before, between;
    };
    const std::string names_pipe = "[core]\n\tattributesFile = " + pipe.string() + "\n";
    const Case cases[] = {
        {"the repository's config set between the runs", {},
         [&](const fs::path& top) { write(top / ".git/config", names_pipe); }},
        {"the repository's config rewritten to the same size and times",
         [&](const fs::path& top) { write(top / ".git/config", "[core]\n\tattributesFile = " + plain.string() + "\n"); },
         [&](const fs::path& top) {
             const fs::path file = top / ".git/config";
             struct stat st {};
             ASSERT_EQ(::stat(file.c_str(), &st), 0);
             std::string text;
             {
                 std::ifstream in(file);
                 text.assign(std::istreambuf_iterator<char>(in), {});
             }
             const std::size_t at = text.find(plain.string());
             ASSERT_NE(at, std::string::npos);
             text.replace(at, plain.string().size(), pipe.string());
             std::fstream(file, std::ios::in | std::ios::out) << text;  // in place, the same inode
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        {"an include added to the repository's config",
         {},
         [&](const fs::path& top) {
             std::ofstream(top / ".git/extra") << names_pipe;
             write(top / ".git/config", "[include]\n\tpath = extra\n");
         }},
        {"a file the repository's config included before is written",
         [&](const fs::path& top) { write(top / ".git/config", "[include]\n\tpath = extra\n"); },
         [&](const fs::path& top) { std::ofstream(top / ".git/extra") << names_pipe; }},
        {"a conditional include's file is written",
         [&](const fs::path& top) {
             write(top / ".git/config", "[includeIf \"gitdir:" + (top / ".git").string() + "\"]\n\tpath = extra\n");
         },
         [&](const fs::path& top) { std::ofstream(top / ".git/extra") << names_pipe; }},
        {"the user's config written", {}, [&](const fs::path&) { write(home / ".gitconfig", names_pipe); }},
        {"the user's XDG config made", {}, [&](const fs::path&) { write(config_home / "git/config", names_pipe); }},
        {"GIT_CONFIG_GLOBAL pointed at another file", {},
         [&](const fs::path&) { ::setenv("GIT_CONFIG_GLOBAL", other_global.c_str(), 1); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(home / ".gitconfig");
        fs::remove(config_home / "git/config");
        ::unsetenv("GIT_CONFIG_GLOBAL");
        test::GitRepo repo(dir.path() / ("r" + std::to_string(n++)));
        repo.commit_file("a.txt", "a\n", "first");
        std::ofstream(repo.path() / "a.txt") << "changed\n";
        if (c.before) c.before(repo.path());
        // Every file the settings come from is now older than a change the fence would not tell.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const GitOutput first = run_git(repo.path().string(), {"diff"});
        ASSERT_EQ(first.exit_code, std::optional<int>(0)) << first.stderr;
        c.between(repo.path());
        const test::CommandResult git = test::run_command({"timeout", "2", "git", "diff"}, repo.path());
        ASSERT_EQ(git.exit_code, 124) << "git did not wait: " << git.err;
        try {
            const GitOutput ran = run_git(repo.path().string(), {"diff"}, {.timeout = std::chrono::seconds(20)});
            ADD_FAILURE() << "not refused: " << ran.stderr;
        } catch (const AppError& e) {
            EXPECT_NE(e.text().find(pipe.string() + " is not a regular file but a named pipe. git diff "),
                      std::string::npos)
                << e.text();
        }
    }
    ::unsetenv("GIT_CONFIG_GLOBAL");
}

}  // namespace
}  // namespace qm::git
