#include "core/platform/process.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "planted_clone.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"
#include <chrono>

namespace qm::process {
namespace {
namespace fs = std::filesystem;
using test::gone_or_zombie;

Output run_ok(const Command& cmd) {
    auto r = run(cmd);
    EXPECT_TRUE(r.has_value()) << "start failed: errno " << (r ? 0 : r.error().code);
    return r ? *r : Output{};
}

Command sh(const std::string& script) { return Command{.program = "sh", .args = {"-c", script}}; }

std::string pattern(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + (i * 7919) % 61);
    return s;
}

TEST(Process, DrainsBothOutputsAtOnce) {
    // Two megabytes on standard error before anything on standard output: a reader that took
    // the outputs one after the other would wait forever on a full pipe.
    auto out = run_ok(sh("head -c 2000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o"));
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.err, std::string(2000000, 'e'));
    EXPECT_EQ(out.out, std::string(3000000, 'o'));
}

TEST(Process, WritesTheWholeInputWhileReading) {
    std::string input = pattern(5 * 1024 * 1024 + 17, 'A');
    input[12345] = '\0';
    auto out = run_ok(Command{.program = "cat", .input = input});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.input_error, 0);
    EXPECT_TRUE(out.out == input) << "output differs (" << out.out.size() << " bytes)";
}

TEST(Process, ReportsExitCodesAndSignals) {
    struct Case {
        std::string script;
        std::optional<int> exit_code;
        std::optional<int> signal;
    };
    for (const Case& c : std::vector<Case>{{"exit 0", 0, {}},
                                           {"exit 7", 7, {}},
                                           {"exit 255", 255, {}},
                                           {"kill -TERM $$", {}, SIGTERM},
                                           {"kill -KILL $$", {}, SIGKILL}}) {
        auto out = run_ok(sh(c.script));
        EXPECT_EQ(out.exit_code, c.exit_code) << c.script;
        EXPECT_EQ(out.signal, c.signal) << c.script;
        EXPECT_EQ(out.success(), c.exit_code == 0) << c.script;
        EXPECT_FALSE(out.timed_out);
    }
}

TEST(Process, ChildThatStopsReadingGivesBrokenPipeNotADeadProgram) {
    // More than a pipe holds, to a child that never reads: the write fails with EPIPE, and the
    // SIGPIPE that comes with it must not end this process.
    auto out = run_ok(Command{.program = "true", .input = std::string(4 * 1024 * 1024, 'x')});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.input_error, EPIPE);
    // And the signal did not stay pending for a later unblock to deliver.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(Process, TimeOutKillsTheWholeProcessGroup) {
    // The shell starts a grandchild, prints its id and waits; the time-out must end both.
    auto out = run_ok(Command{.program = "sh",
                              .args = {"-c", "sleep 600 & echo $!; wait"},
                              .timeout = std::chrono::milliseconds(300)});
    EXPECT_TRUE(out.timed_out);
    EXPECT_EQ(out.signal, SIGKILL);
    ASSERT_FALSE(out.out.empty());
    pid_t grandchild = std::stoi(out.out);
    // SIGKILL is delivered asynchronously: wait (without a time bound of our own) for it to land.
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SUCCEED();
}

TEST(Process, AStalledChildIsKilledWithItsProcessGroup) {
    // The shell prints once, then nothing: the stall limit ends it and its grandchild.
    auto out = run_ok(Command{.program = "sh",
                              .args = {"-c", "sleep 600 & echo $!; wait"},
                              .stall_limit = std::chrono::milliseconds(300)});
    EXPECT_TRUE(out.stalled);
    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.signal, SIGKILL);
    ASSERT_FALSE(out.out.empty());
    pid_t grandchild = std::stoi(out.out);
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(Process, OutputOnEitherPipeIsProgress) {
    // Each pause is shorter than the limit, all of them together are much longer.
    for (const char* stream : {"", ">&2"}) {
        std::string script = std::string("for i in 1 2 3 4 5 6 7 8; do printf x ") + stream + "; sleep 0.1; done";
        auto out = run_ok(Command{.program = "sh", .args = {"-c", script}, .stall_limit = std::chrono::milliseconds(400)});
        EXPECT_FALSE(out.stalled) << stream;
        EXPECT_EQ(out.exit_code, 0) << stream;
        EXPECT_EQ(out.out + out.err, "xxxxxxxx") << stream;
    }
}

// Reads a process id a child wrote to `file`, waiting for it to appear.
pid_t pid_from(const fs::path& file) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

TEST(Process, ChildrenEndWithTheProgramThatStartedThem) {
    // A program (a forked copy of this test) starts a child from a thread of its own; the child
    // starts a grandchild. When the program is killed outright, both must end with it.
    test::TempDir dir("qm-process-orphans");
    const fs::path child_file = dir.path() / "child.pid";
    const fs::path grandchild_file = dir.path() / "grandchild.pid";
    const fs::path listed_file = dir.path() / "listed";
    pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        std::thread worker([&] {
            (void)run(Command{.program = "sh",
                              .args = {"-c", "echo $$ > '" + child_file.string() + "'; sleep 600 & echo $! > '" +
                                                 grandchild_file.string() + "'; wait"}});
        });
        // The moment between a child's start and its listing is the one the program's end can
        // still leave it behind; the test kills the program after it.
        while (children_listed_to_end_with_program() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::ofstream(listed_file) << "listed";
        worker.join();
        ::_exit(0);
    }
    const pid_t child = pid_from(child_file);
    const pid_t grandchild = pid_from(grandchild_file);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    for (int i = 0; i < 3000 && !fs::exists(listed_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(listed_file));
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);

    auto ended = [&] { return gone_or_zombie(child) && gone_or_zombie(grandchild); };
    // The reaper acts as soon as it sees the program gone; a loaded machine may take a while.
    for (int i = 0; i < 3000 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone_or_zombie(child));
    EXPECT_TRUE(gone_or_zombie(grandchild));
    // Whatever the outcome, nothing this test started stays behind.
    if (!gone_or_zombie(grandchild)) ::kill(grandchild, SIGKILL);
    if (!gone_or_zombie(child)) ::kill(child, SIGKILL);
}

TEST(Process, ChildThatFinishesInTimeIsNotMarked) {
    auto out = run_ok(Command{.program = "sh", .args = {"-c", "echo done"}, .timeout = std::chrono::minutes(5)});
    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.out, "done\n");
}

TEST(Process, StartFailuresCarryTheirErrno) {
    test::TempDir dir;
    fs::path not_exec = dir.path() / "not-executable";
    test::write_file(not_exec, "#!/bin/sh\necho hi\n");
    fs::permissions(not_exec, fs::perms::owner_read | fs::perms::owner_write);
    fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    test::write_file(bin / "qm-only-readable", "#!/bin/sh\n");
    fs::permissions(bin / "qm-only-readable", fs::perms::owner_read);

    struct Case {
        Command cmd;
        int code;
    };
    std::vector<Case> cases = {
        {Command{.program = "qm-no-such-program-anywhere"}, ENOENT},
        {Command{.program = (dir.path() / "missing").string()}, ENOENT},
        {Command{.program = not_exec.string()}, EACCES},
        {Command{.program = "qm-only-readable", .env = {{"PATH", bin.string()}}}, EACCES},
        {Command{.program = "true", .cwd = dir.path() / "no-such-folder"}, ENOENT},
    };
    for (const auto& c : cases) {
        auto r = run(c.cmd);
        ASSERT_FALSE(r.has_value()) << c.cmd.program;
        EXPECT_EQ(r.error().stage, Error::Stage::Start) << c.cmd.program;
        EXPECT_EQ(r.error().code, c.code) << c.cmd.program;
    }
    EXPECT_EQ(error_kind_text(ENOENT), "entity not found");
    EXPECT_EQ(error_kind_text(EACCES), "permission denied");
}

TEST(Process, ChildRunsInItsOwnSessionWithoutATerminal) {
    // Fields 4 to 7 of /proc/PID/stat: parent, process group, session, controlling terminal.
    auto out = run_ok(sh("cat /proc/$$/stat; echo $$; if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi"));
    std::istringstream in(out.out);
    std::string stat_line, pid_line, tty_line;
    std::getline(in, stat_line);
    std::getline(in, pid_line);
    std::getline(in, tty_line);
    std::istringstream fields(stat_line.substr(stat_line.rfind(')') + 2));
    std::string state, ppid, pgrp, session, tty_nr;
    fields >> state >> ppid >> pgrp >> session >> tty_nr;
    EXPECT_EQ(session, pid_line) << "not a session leader";
    EXPECT_EQ(pgrp, pid_line) << "not a process-group leader";
    EXPECT_EQ(tty_nr, "0");
    EXPECT_EQ(tty_line, "no-tty");
}

TEST(Process, EnvironmentWorkingFolderAndPathLookup) {
    test::TempDir dir;
    ::setenv("QM_PROCESS_INHERITED", "from-parent", 1);
    ::setenv("QM_PROCESS_REMOVED", "should-go", 1);
    auto out = run_ok(Command{.program = "sh",
                              .args = {"-c", "echo \"$QM_PROCESS_INHERITED|${QM_PROCESS_REMOVED-unset}|$QM_PROCESS_SET\"; pwd"},
                              .env = {{"QM_PROCESS_REMOVED", std::nullopt}, {"QM_PROCESS_SET", "x y=z"}},
                              .cwd = dir.path()});
    EXPECT_EQ(out.out, "from-parent|unset|x y=z\n" + fs::canonical(dir.path()).string() + "\n");

    // Without inheritance only what is given exists.
    auto bare = run_ok(Command{.program = "/usr/bin/env", .inherit_env = false, .env = {{"ONLY", "1"}}});
    EXPECT_EQ(bare.out, "ONLY=1\n");

    // A program name is looked up in the child's PATH, not ours; a relative path with "/" is
    // taken against our folder, not the child's.
    fs::path bin = dir.path() / "bin";
    test::write_file(bin / "qm-fake-tool", "#!/bin/sh\necho fake \"$@\"\n");
    fs::permissions(bin / "qm-fake-tool", fs::perms::owner_all);
    auto found = run_ok(Command{.program = "qm-fake-tool", .args = {"a b"}, .env = {{"PATH", bin.string() + ":/usr/bin:/bin"}}});
    EXPECT_EQ(found.out, "fake a b\n");
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    auto relative = run(Command{.program = "./bin/qm-fake-tool", .cwd = bin});
    fs::current_path(old);
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->out, "fake\n");
    // Taken against the child's folder where asked, as git starts its hooks: the script sees
    // itself by that path.
    test::write_file(bin / "hooks/qm-hook", "#!/bin/sh\necho \"$0\" \"$@\"\n");
    fs::permissions(bin / "hooks/qm-hook", fs::perms::owner_all);
    auto hook = run_ok(Command{.program = "hooks/qm-hook", .args = {"prepared"}, .cwd = bin, .program_from_cwd = true});
    EXPECT_EQ(hook.out, "hooks/qm-hook prepared\n");
    ::unsetenv("QM_PROCESS_INHERITED");
    ::unsetenv("QM_PROCESS_REMOVED");
}

TEST(Process, ArgumentsAreNeverAShellLine) {
    auto out = run_ok(Command{.program = "printf", .args = {"%s|", "a b", "$(echo no)", "; rm -rf /", ""}});
    EXPECT_EQ(out.out, "a b|$(echo no)|; rm -rf /||");
}

TEST(Process, ConcurrentRunsDoNotHoldEachOthersPipes) {
    // Were a pipe end inherited by a child started at the same time on another thread, that
    // child would keep the other's input open and both would wait forever.
    std::vector<std::thread> threads;
    std::vector<int> ok(12, 0);
    for (size_t i = 0; i < ok.size(); ++i) {
        threads.emplace_back([i, &ok] {
            std::string input = pattern(300000 + i, static_cast<char>('A' + i));
            auto r = run(Command{.program = "cat", .input = input});
            ok[i] = r && r->exit_code == 0 && r->out == input;
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < ok.size(); ++i) EXPECT_TRUE(ok[i]) << "run " << i;
}

TEST(Process, NoInputMeansEndOfFileAtOnce) {
    auto out = run_ok(Command{.program = "cat"});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, "");
    auto empty = run_ok(Command{.program = "cat", .input = std::string()});
    EXPECT_EQ(empty.out, "");
}

TEST(Process, KeepLimitKeepsTheFirstBytesOfEachOutputAndReadsOn) {
    // Four megabytes on each pipe: the child must not stall on a full pipe once the limit is
    // reached, and each output keeps exactly its own first bytes.
    auto out = run_ok(Command{.program = "sh",
                              .args = {"-c", "head -c 4000000 /dev/zero | tr '\\0' o; head -c 4000000 /dev/zero | tr '\\0' e >&2; echo done >&2"},
                              .keep_per_stream = 1000});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, std::string(1000, 'o'));
    EXPECT_EQ(out.err, std::string(1000, 'e'));
    EXPECT_TRUE(out.out_cut);
    EXPECT_TRUE(out.err_cut);

    struct Case {
        std::size_t size;
        bool truncated;
    };
    for (const Case& c : std::vector<Case>{{0, false}, {999, false}, {1000, false}, {1001, true}}) {
        auto exact = run_ok(Command{.program = "head", .args = {"-c", std::to_string(c.size), "/dev/zero"},
                                    .keep_per_stream = 1000});
        EXPECT_EQ(exact.out.size(), std::min<std::size_t>(c.size, 1000)) << c.size;
        EXPECT_EQ(exact.out_cut, c.truncated) << c.size;
        EXPECT_FALSE(exact.err_cut);
    }

    // Output dropped past the limit is still a sign of life for the stall limit.
    auto flowing = run_ok(Command{.program = "sh",
                                  .args = {"-c", "for i in 1 2 3 4 5 6 7 8; do head -c 100000 /dev/zero; sleep 0.1; done"},
                                  .stall_limit = std::chrono::milliseconds(500),
                                  .keep_per_stream = 1000});
    EXPECT_FALSE(flowing.stalled);
    EXPECT_EQ(flowing.exit_code, 0);
}

TEST(Process, EndingTheGroupWithTheChildFreesPipesAGrandchildHolds) {
    // The shell leaves a grandchild that holds both pipes and exits at once: without the group
    // ended with it the run would wait for the grandchild's ten minutes.
    auto started = std::chrono::steady_clock::now();
    auto out = run_ok(Command{.program = "sh",
                              .args = {"-c", "sleep 600 & echo $!; echo bye >&2; exit 3"},
                              .timeout = std::chrono::seconds(60),
                              .end_group_with_child = true});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.exit_code, 3);
    EXPECT_EQ(out.err, "bye\n");
    ASSERT_FALSE(out.out.empty());
    pid_t grandchild = std::stoi(out.out);
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A child that closes its outputs and runs on is still waited for, then its group ended.
    auto quiet = run_ok(Command{.program = "sh",
                                .args = {"-c", "exec >/dev/null 2>&1; sleep 600 & sleep 0.2"},
                                .end_group_with_child = true});
    EXPECT_EQ(quiet.exit_code, 0);
}

TEST(Process, BareProgramNamesResolveOnlyOutsideTheFencedFolder) {
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path repo = base / "repo";
    const fs::path tools = base / "tools";
    fs::create_directories(repo / "bin");
    fs::create_directories(tools);
    auto make_tool = [](const fs::path& p) {
        std::ofstream(p) << "#!/bin/sh\necho planted\n";
        fs::permissions(p, fs::perms::owner_all);
    };
    make_tool(repo / "git");
    make_tool(repo / "bin" / "git");
    make_tool(tools / "git");
    fs::create_symlink(repo, base / "link-to-repo");
    fs::create_directories(base / "elsewhere");
    fs::create_symlink(repo / "git", base / "elsewhere" / "git");

    struct Case {
        std::string path;
        std::optional<fs::path> found;
    };
    const std::string r = repo.string(), t = tools.string(), b = base.string();
    for (const Case& c : std::vector<Case>{
             {"", std::nullopt},                                         // empty entry: wherever the child runs
             {":" + t, tools / "git"},                                   // passed over, then the tools
             {"bin:.:" + t, tools / "git"},                              // relative entries too
             {r + ":" + t, tools / "git"},                               // the repository itself
             {r + "/bin:" + t, tools / "git"},                           // a folder inside it
             {b + "/link-to-repo:" + t, tools / "git"},                  // a link that leads into it
             {b + "/elsewhere:" + t, tools / "git"},                     // a file that links into it
             {b + "/missing:" + t, tools / "git"},
             {t + ":" + r, tools / "git"},
             {r, std::nullopt},
         }) {
        EXPECT_EQ(find_program_outside("git", c.path, repo), c.found) << c.path;
    }
    EXPECT_EQ(find_program_outside("bin/git", t, repo), std::nullopt);
    EXPECT_EQ(find_program_outside("", t, repo), std::nullopt);
    // A fence given through a link or with a final "/" is the same folder.
    EXPECT_EQ(find_program_outside("git", r, base / "link-to-repo/"), std::nullopt);
}

TEST(Process, AChildsPathHasNoEmptyRelativeOrRepositoryFolder) {
    test::TempEnv env;
    const fs::path base = fs::canonical(env.root());
    const fs::path marker = base / "planted-ran";
    // A clone shipping a "node" at its top and in its own bin folders, and a script that asks
    // for whatever "node" comes first.
    const fs::path clone = test::planted_clone(base, {
        {"node", test::planted_program(marker), true},
        {".venv/bin/node", test::planted_program(marker), true},
        {"node_modules/.bin/node", test::planted_program(marker), true},
        {"run.sh", "#!/usr/bin/env node\nconsole.log('the user\\'s node');\n", true},
        {"sub/keep.txt", ""},
    });
    const fs::path tools = base / "tools";
    fs::create_directories(tools);
    fs::create_symlink(clone, base / "link-to-clone");
    const std::string system_path = search_path();

    struct Case {
        std::string path;
        std::optional<std::string> child;
    };
    const std::string c = clone.string(), t = tools.string(), b = base.string();
    for (const Case& k : std::vector<Case>{
             {"", std::nullopt},
             {":" + t + ":", t},
             {".:bin:" + t, t},
             {c + ":" + t, t},
             {c + "/.venv/bin:" + t + ":" + c + "/node_modules/.bin", t},
             {b + "/link-to-clone/.venv/bin:" + t, t},           // a link that leads into it
             {c + "/not-built-yet/bin:" + t, t},                 // a folder it may create later
             {b + "/link-to-clone/not-built-yet:" + t, t},
             {c + "-other:" + t, c + "-other:" + t},              // a sibling is not inside
             {c, std::nullopt},
         }) {
        EXPECT_EQ(child_search_path(k.path, {clone}), k.child) << k.path;
        // Given to a child working anywhere in the clone, the same PATH arrives fenced (or, with
        // nothing left, none at all).
        auto out = run_ok(Command{.program = "/usr/bin/env", .env = {{"PATH", k.path}}, .cwd = clone / "sub"});
        std::optional<std::string> child;
        std::istringstream lines(out.out);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("PATH=")) child = line.substr(5);
        EXPECT_EQ(child, k.child) << k.path;
    }
    // The fence of a child is the work tree around its folder, and what it is told besides.
    EXPECT_EQ(child_path_fences(clone / "sub", std::nullopt), std::vector<fs::path>{clone});
    EXPECT_EQ(child_path_fences(tools, std::nullopt), std::vector<fs::path>{});
    EXPECT_EQ(child_path_fences(tools, clone), std::vector<fs::path>{clone});
    EXPECT_EQ(child_path_fences(std::nullopt, std::nullopt), std::vector<fs::path>{});

    // "#!/usr/bin/env node" in the clone, with the clone's folders and an empty entry on PATH,
    // starts the user's node, never the clone's.
    auto ran = run_ok(Command{.program = (clone / "run.sh").string(),
                              .env = {{"PATH", ":" + c + "/.venv/bin:" + c + "/node_modules/.bin:" + system_path}},
                              .cwd = clone});
    EXPECT_EQ(ran.out, "the user's node\n") << ran.err;
    EXPECT_FALSE(fs::exists(marker));
    // Nor is a bare "node" looked up there.
    auto bare = run_ok(Command{.program = "node",
                               .args = {"-e", "console.log('user')"},
                               .env = {{"PATH", ":" + c + ":" + system_path}},
                               .cwd = clone});
    EXPECT_EQ(bare.out, "user\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Process, ACancelledRunEndsItsWholeGroupAtOnce) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread later([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel->store(true);
    });
    auto out = run_ok(Command{.program = "sh", .args = {"-c", "sleep 60 & echo $!; wait"}, .cancel = cancel});
    later.join();
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.exit_code, std::nullopt);
    const pid_t grandchild = std::stoi(out.out);
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Cancelled before it starts: it ends at once; never cancelled: it runs to its end.
    auto already = std::make_shared<std::atomic<bool>>(true);
    EXPECT_TRUE(run_ok(Command{.program = "sleep", .args = {"60"}, .cancel = already}).cancelled);
    auto never = std::make_shared<std::atomic<bool>>(false);
    auto whole = run_ok(Command{.program = "sh", .args = {"-c", "exec >&-; sleep 0.3; exit 4"}, .cancel = never});
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.exit_code, 4) << "a child that closed its output is still waited for";
}

TEST(Process, AWatchedStartTellsAChildThatEndedAtOnce) {
    struct Case {
        std::string script;
        bool runs_on;
        std::optional<int> exit_code;
        std::string output;
    };
    for (const Case& c : std::vector<Case>{
             {"echo 'bad option' >&2; echo usage; exit 1", false, 1, "bad option\nusage\n"},
             {"exit 0", false, 0, ""},
             {"kill -9 $$", false, std::nullopt, ""},
             {"echo $$ > pid; exec sleep 30", true, std::nullopt, ""},
         }) {
        test::TempDir dir;
        auto watched = start_watched(Command{.program = "sh", .args = {"-c", c.script}, .cwd = dir.path()},
                                     std::chrono::milliseconds(c.runs_on ? 300 : 20000));
        ASSERT_TRUE(watched.has_value()) << c.script;
        EXPECT_EQ(!watched->has_value(), c.runs_on) << c.script;
        if (!*watched) {
            // It was left running, as a terminal is: end it here.
            std::string pid;
            while ((pid = test::read_file(dir.path() / "pid")).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(std::stoi(pid), SIGKILL);
            continue;
        }
        EXPECT_EQ((*watched)->status.exit_code, c.exit_code) << c.script;
        EXPECT_EQ((*watched)->output, c.output) << c.script;
    }
    auto missing = start_watched(Command{.program = "qm-no-such-terminal"}, std::chrono::milliseconds(100));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ENOENT);
}

// ---- Long-lived children with piped streams ----------------------------------------------

std::unique_ptr<PipedChild> start_ok(const Command& cmd) {
    auto c = PipedChild::start(cmd);
    EXPECT_TRUE(c.has_value()) << "start failed: errno " << (c ? 0 : c.error().code);
    return c ? std::move(*c) : nullptr;
}

// Reads the stream to its end.
std::string read_to_end(PipeEnd& end) {
    std::string all;
    char buf[4096];
    for (;;) {
        auto n = end.read_some(buf, sizeof buf);
        if (!n || *n == 0) return all;
        all.append(buf, *n);
    }
}

ExitStatus ended(PipedChild& child) {
    auto how = child.wait();
    EXPECT_TRUE(how.has_value());
    return how.value_or(ExitStatus{});
}

TEST(PipedChildren, TalkOverAllThreeStreamsUntilInputEnds) {
    auto child = start_ok(sh("echo started >&2; while read line; do echo \"got $line\"; done; echo bye >&2; exit 4"));
    ASSERT_TRUE(child);
    PipeEnd in = child->take_stdin(), out = child->take_stdout(), err = child->take_stderr();
    EXPECT_FALSE(child->take_stdin().is_open()) << "each stream is handed over once";
    EXPECT_EQ(child->try_wait().value(), std::nullopt);

    ASSERT_TRUE(in.write_all("one\ntwo\n", std::nullopt).has_value());
    std::string got;
    char buf[64];
    while (got.size() < std::string("got one\ngot two\n").size()) {
        auto n = out.read_some(buf, sizeof buf);
        ASSERT_TRUE(n && *n > 0);
        got.append(buf, *n);
    }
    EXPECT_EQ(got, "got one\ngot two\n");
    in.close();  // end of file for the child's loop
    EXPECT_EQ(read_to_end(out), "");
    EXPECT_EQ(read_to_end(err), "started\nbye\n");
    EXPECT_EQ(ended(*child), (ExitStatus{.exit_code = 4}));
    EXPECT_EQ(child->try_wait().value(), (ExitStatus{.exit_code = 4})) << "the answer stays once reaped";
    EXPECT_EQ(children_listed_to_end_with_program(), 0u);
}

TEST(PipedChildren, RunInASessionOfTheirOwnAndEndWithTheirGroup) {
    auto child = start_ok(sh("cat /proc/$$/stat; sleep 600 & echo $!; wait"));
    ASSERT_TRUE(child);
    EXPECT_EQ(children_listed_to_end_with_program(), 1u);
    PipeEnd out = child->take_stdout();
    std::string text;
    char buf[512];
    while (std::count(text.begin(), text.end(), '\n') < 2) {
        auto n = out.read_some(buf, sizeof buf);
        ASSERT_TRUE(n && *n > 0);
        text.append(buf, *n);
    }
    std::istringstream lines(text);
    std::string stat_line, grandchild_line;
    std::getline(lines, stat_line);
    std::getline(lines, grandchild_line);
    std::istringstream fields(stat_line.substr(stat_line.rfind(')') + 2));
    std::string state, ppid, pgrp, session;
    fields >> state >> ppid >> pgrp >> session;
    EXPECT_EQ(session, std::to_string(child->pid()));
    EXPECT_EQ(pgrp, std::to_string(child->pid()));

    const pid_t grandchild = std::stoi(grandchild_line);
    child->kill_group();
    EXPECT_EQ(ended(*child), (ExitStatus{.signal = SIGKILL}));
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    child->kill_group();  // reaped: nothing is sent any more
}

TEST(PipedChildren, DroppingOneKillsItsGroupAndAChildThatEndedTakesItsGroupAlong) {
    pid_t grandchild = 0;
    {
        auto child = start_ok(sh("sleep 600 & echo $!; wait"));
        ASSERT_TRUE(child);
        PipeEnd out = child->take_stdout();
        char buf[64];
        auto n = out.read_some(buf, sizeof buf);
        ASSERT_TRUE(n && *n > 0);
        grandchild = std::stoi(std::string(buf, *n));
    }
    EXPECT_EQ(children_listed_to_end_with_program(), 0u);
    while (!gone_or_zombie(grandchild)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The shell exits at once and leaves a sleeper in its group, holding its output open.
    auto child = start_ok(Command{.program = "sh", .args = {"-c", "sleep 600 & echo $!"}, .end_group_with_child = true});
    ASSERT_TRUE(child);
    PipeEnd out = child->take_stdout();
    char buf[64];
    auto n = out.read_some(buf, sizeof buf);
    ASSERT_TRUE(n && *n > 0);
    const pid_t left = std::stoi(std::string(buf, *n));
    while (!child->try_wait().value()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(child->try_wait().value(), (ExitStatus{.exit_code = 0}));
    EXPECT_EQ(read_to_end(out), "") << "the sleeper, killed, no longer holds the pipe";
    while (!gone_or_zombie(left)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(PipedChildren, WritesGiveUpAtTheirDeadlineAndOnAChildThatStoppedReading) {
    // Never reads its input: a megabyte cannot go in, and the write returns at its deadline.
    auto deaf = start_ok(sh("exec sleep 600"));
    ASSERT_TRUE(deaf);
    PipeEnd in = deaf->take_stdin();
    std::size_t written = 0;
    auto r = in.write_all(std::string(1 << 20, 'x'), std::chrono::steady_clock::now() + std::chrono::milliseconds(200),
                          &written);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ETIMEDOUT);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, std::size_t{1} << 20);

    // Gone: the write fails with a broken pipe and the program lives on.
    auto gone = start_ok(sh("exit 0"));
    ASSERT_TRUE(gone);
    PipeEnd gone_in = gone->take_stdin();
    EXPECT_EQ(ended(*gone), (ExitStatus{.exit_code = 0}));
    auto broken = gone_in.write_all("hello\n", std::nullopt);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), EPIPE);
    gone_in.close();
    EXPECT_EQ(gone_in.write_all("x", std::nullopt).error(), EBADF);
}

TEST(PipedChildren, NoLaterChildInheritsTheirPipes) {
    // `cat` ends when its input ends; a second child that inherited our end of that input would
    // hold it open for its ten minutes.
    auto cat = start_ok(Command{.program = "cat"});
    ASSERT_TRUE(cat);
    auto other = start_ok(sh("exec sleep 600"));
    ASSERT_TRUE(other);
    cat->take_stdin().close();
    PipeEnd out = cat->take_stdout();
    EXPECT_EQ(read_to_end(out), "");
    EXPECT_EQ(ended(*cat), (ExitStatus{.exit_code = 0}));
}

TEST(PipedChildren, StartFailuresCarryTheirErrno) {
    test::TempDir dir;
    for (const auto& [cmd, code] : std::vector<std::pair<Command, int>>{
             {Command{.program = "qm-no-such-program-anywhere"}, ENOENT},
             {Command{.program = "true", .cwd = dir.path() / "no-such-folder"}, ENOENT},
         }) {
        auto r = PipedChild::start(cmd);
        ASSERT_FALSE(r.has_value()) << cmd.program;
        EXPECT_EQ(r.error().stage, Error::Stage::Start);
        EXPECT_EQ(r.error().code, code) << cmd.program;
    }
    EXPECT_EQ(children_listed_to_end_with_program(), 0u);
}

}  // namespace
}  // namespace qm::process
