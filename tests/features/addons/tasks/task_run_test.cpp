// Add-on test tasks with runner scripts in real folders: trust first, the selector rules, the
// output cap, exit codes, carriage returns, the cleaned environment, cancelling (the whole
// process group goes), one run per add-on and command, and cargo from the search path.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "addon_host_fixture.hpp"
#include "error_text.hpp"
#include "features/addons/host/host.hpp"
#include "features/addons/tasks/task_run.hpp"
#include "features/ide/trust.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Installs an executable shell script, replacing one already at that path, which lets a test swap
// the runner between two runs.
void write_script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    {
        // The inner scope closes the stream before the script can run: the text must be flushed,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body;
    }
    fs::permissions(path, fs::perms::owner_all);
}

// Fixture with one enabled development add-on and an empty repository folder. The repository
// starts untrusted, so a test that wants its runner to start calls trust() first and then installs
// a script at the path where the runner is looked for.
class AddonTasks : public ::testing::Test {
protected:
    // The order of the members matters: repo is built from env, and destruction runs backwards, so
    // the host goes before the service doubles and the temporary folder it uses.
    TempEnv env;
    TestHostServices doubles;
    fs::path repo = env.root() / "work" / "alpha";
    std::shared_ptr<ExtensionHost> host;

    void SetUp() override {
        fs::create_directories(repo);
        // The host keeps its files under "extensions", where last_audit() later finds audit.jsonl.
        host = build_extension_runtime(env.root() / "extensions", doubles.services());
        host->with_registry([&](RegistryCore& core) {
            // A development add-on, which runs while developer mode lasts.
            core.developer_mode.expiry = doubles.clock->now() + 24h;
            StoredAddon stored;
            auto& e = stored.entry;
            e.id = "acme.tools";
            e.manifest.id = "acme.tools";
            e.manifest.name = "Acme Tools";
            e.state = AddonState::Enabled;
            e.enabled = true;
            // The capability stands both in the manifest and in the approved list, so the tests
            // get past the permission question and reach the task rules.
            e.manifest.capabilities = {{CapabilityId::TaskRun, false, {"selected-repository"}}};
            e.approved_capabilities = {CapabilityId::TaskRun};
            // Two commands with the same task source: the second gives the cancel test a valid
            // command that has no run going.
            for (const char* id : {"acme.tools.tests", "acme.tools.other"}) {
                CommandContribution c{.id = id, .title = "Tests", .description = "Runs tests.", .accepts_input = true};
                // Declares each profile and each kind of selection used below, so that the
                // refusals tested come from the runner, selector and file checks.
                c.task_source = TaskSource{"tests",
                                           {TaskProfile::Phpunit, TaskProfile::Vitest, TaskProfile::CargoTest},
                                           {TaskRunSelection::All, TaskRunSelection::Failed, TaskRunSelection::File}};
                e.manifest.commands.push_back(c);
            }
            put_addon_registry_entry(core, stored);
        });
    }

    // The defaults describe the plainest run: all tests, PHPUnit, the first command. Tests change
    // only what they are about.
    TaskRunRequest request(TaskSelection selection = TaskSelectAll{}, TaskProfile profile = TaskProfile::Phpunit,
                           const std::string& command = "acme.tools.tests") {
        return {"acme.tools", command, repo.string(), profile, std::move(selection)};
    }
    // Blocks until the runner has ended and returns what it printed; a refused or cancelled run
    // throws instead.
    std::string run(TaskSelection selection = TaskSelectAll{}, TaskProfile profile = TaskProfile::Phpunit) {
        return run_addon_task(*host, request(std::move(selection), profile));
    }
    // Gives the error text of a run, or "no error" if it went through, so one table can hold both
    // outcomes.
    std::string refusal(TaskSelection selection = TaskSelectAll{}, TaskProfile profile = TaskProfile::Phpunit) {
        return error_of([&] { run(std::move(selection), profile); });
    }
    // Returns the newest audit entry. The search starts at size() - 2 to step over the line feed
    // that ends the log: for "a\nb\n" it starts at index 2, finds the feed at index 1 and returns
    // "b\n". With a single entry nothing is found and the whole log is returned. The log must hold
    // at least one entry.
    std::string last_audit() {
        const std::string log = read_file(env.root() / "extensions" / "audit.jsonl");
        const auto end = log.rfind('\n', log.size() - 2);
        return log.substr(end == std::string::npos ? 0 : end + 1);
    }
    // Trust is recorded for the canonical path, with links in the temporary folder's path
    // resolved. canonical needs the folder to exist, which SetUp has seen to.
    void trust() { ide::set_ide_trust(fs::canonical(repo), true); }
};

TEST_F(AddonTasks, OnlyATrustedRepositoryRunsItsRunner) {
    // The runner is in place before the first attempt, so missing trust is the only thing that can
    // stop it.
    write_script(repo / "vendor/bin/phpunit", "echo ran\n");
    EXPECT_EQ(refusal(), "invalid argument: IDE project trust is required for add-on test tasks");
    // A refusal is audited too, under its code rather than the text the user sees.
    EXPECT_NE(last_audit().find("task_repository_untrusted"), std::string::npos);
    trust();
    EXPECT_EQ(run(), "ran\n");
    // Exit code 0 is logged as "passed"; other codes appear as a number, as the next test shows
    // with 3.
    EXPECT_NE(last_audit().find("task.run finished passed for acme.tools.tests"), std::string::npos);

    // The folder is trusted by now, so this refusal is about the form of the path alone.
    TaskRunRequest relative = request();
    relative.repository_path = "work/alpha";
    EXPECT_EQ(error_of([&] { run_addon_task(*host, relative); }),
              "invalid argument: The selected repository path is not a direct absolute folder, so QVX refused to run.");
}

TEST_F(AddonTasks, TheRunnerGetsItsArgumentsACleanEnvironmentAndNoCarriageReturns) {
    trust();
    // The script prints each argument in brackets, which makes argument boundaries visible, and
    // ends that line with a carriage return and a line feed. ${NAME-unset} prints "unset" only if
    // the variable does not exist at all, so an empty value would be noticed. Exit code 3 stands
    // for failing tests.
    write_script(repo / "vendor/bin/phpunit",
                 "printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\r\\n'\n"
                 "echo \"ci=$CI color=$NO_COLOR prompt=$GIT_TERMINAL_PROMPT qvx=${QVX_TEST_HOST_MAP-unset} "
                 "wrapper=${RUSTC_WRAPPER-unset} linker=${CARGO_TARGET_X86_64_LINKER-unset}\"\n"
                 "exit 3\n");
    ::setenv("QVX_TEST_HOST_MAP", "example=127.0.0.1", 1);
    ::setenv("RUSTC_WRAPPER", "sccache", 1);
    ::setenv("CARGO_TARGET_X86_64_LINKER", "ld", 1);
    // Two selectors become one filter argument: " a.b " is trimmed and its dot escaped to a\.b,
    // "c(d)" becomes c\(d\), and a bar joins them. Without the escapes the dot would match any
    // character and the brackets would form a group.
    const std::string out = run(TaskSelectFailed{{" a.b ", "c(d)"}});
    ::unsetenv("QVX_TEST_HOST_MAP");
    ::unsetenv("RUSTC_WRAPPER");
    ::unsetenv("CARGO_TARGET_X86_64_LINKER");
    // The carriage return is gone, and a non-zero exit code still returns the output instead of
    // throwing.
    EXPECT_EQ(out, "args: [--do-not-cache-result] [--filter] [a\\.b|c\\(d\\)]\n"
                   "ci=1 color=1 prompt=0 qvx=unset wrapper=unset linker=unset\n");
    EXPECT_NE(last_audit().find("finished exit 3 for acme.tools.tests"), std::string::npos);

    fs::create_directories(repo / "tests");
    // The file must exist, since the selection is checked against the disk. It reaches the runner
    // as a repository-relative path of its own, without a filter.
    write_file(repo / "tests" / "UnitTest.php", "<?php");
    EXPECT_EQ(run(TaskSelectFile{"tests/UnitTest.php"}), "args: [--do-not-cache-result] [tests/UnitTest.php]\n"
                                                         "ci=1 color=1 prompt=0 qvx=unset wrapper=unset linker=unset\n");
}

TEST_F(AddonTasks, SelectorsAndFilesAreCheckedBeforeAnythingRuns) {
    trust();
    write_script(repo / "vendor/bin/phpunit", "echo ran\n");
    fs::create_directories(repo / "tests");
    write_file(repo / "tests" / "a.php", "");
    write_file(env.root() / "outside.php", "");
    // The link lies inside the repository but leads out of it, so checking the written path alone
    // would let it through.
    fs::create_symlink(env.root() / "outside.php", repo / "tests" / "link.php");
    // 50 selectors are the most one run takes; 51 is the first count refused.
    std::vector<std::string> fifty(50, "t"), fifty_one(51, "t");
    const std::string selector = "invalid argument: A failed-test selector was empty, too long, or contained command syntax.";
    const std::string file_invalid = "invalid argument: Choose a repository-relative test file without traversal or command syntax.";
    const std::string outside = "invalid argument: QVX refused a test file outside the selected repository.";
    // Each selection stands beside the exact text it must yield, "no error" where the runner
    // starts. Selectors may have 200 bytes but not 201, may not be blank, and may not begin with a
    // dash, which a runner could take for an option. File paths must be in plain form already:
    // "tests//a.php" is refused although it names an existing file. A folder gets the "outside"
    // text, not the "no longer exists" one.
    const std::vector<std::pair<TaskSelection, std::string>> cases = {
        {TaskSelectFailed{{}}, "invalid argument: Choose between 1 and 50 failed tests to rerun."},
        {TaskSelectFailed{fifty_one}, "invalid argument: Choose between 1 and 50 failed tests to rerun."},
        {TaskSelectFailed{fifty}, "no error"},
        {TaskSelectFailed{{"--version"}}, selector},
        {TaskSelectFailed{{"  "}}, selector},
        {TaskSelectFailed{{"a\nb"}}, selector},
        {TaskSelectFailed{{std::string(200, 'x')}}, "no error"},
        {TaskSelectFailed{{std::string(201, 'x')}}, selector},
        {TaskSelectFile{"-x.php"}, file_invalid},
        {TaskSelectFile{"tests/../tests/a.php"}, file_invalid},
        {TaskSelectFile{"./tests/a.php"}, file_invalid},
        {TaskSelectFile{"tests//a.php"}, file_invalid},
        {TaskSelectFile{"tests/a.php/"}, file_invalid},
        {TaskSelectFile{"c:tests"}, file_invalid},
        {TaskSelectFile{"tests\\a.php"}, file_invalid},
        {TaskSelectFile{"/etc/passwd"}, file_invalid},
        {TaskSelectFile{"tests"}, outside},
        {TaskSelectFile{"tests/link.php"}, outside},
        {TaskSelectFile{"tests/none.php"}, "invalid argument: The selected test file no longer exists in this repository."},
    };
    // Trust and a working runner are in place for each case, so the refusal comes from the
    // selection.
    for (const auto& [selection, text] : cases) EXPECT_EQ(refusal(selection), text) << text;
    EXPECT_EQ(refusal(TaskSelectAll{}, TaskProfile::Vitest), "invalid argument: This repository has no installed runner for that profile.");
    // A folder at the runner's path does not count as an installed runner.
    fs::create_directories(repo / "node_modules/.bin/vitest");
    EXPECT_EQ(refusal(TaskSelectAll{}, TaskProfile::Vitest), "invalid argument: This repository has no installed runner for that profile.");

    // The command builder is called directly from here, so no cargo is needed. It adds arguments
    // to the runner and returns an error, or nothing on success.
    TaskRunner runner{"cargo", {}};
    EXPECT_EQ(build_addon_task_command(runner, repo.string(), TaskProfile::CargoTest, TaskSelectFailed{{"a", "b"}})->message,
              "Cargo can rerun one named failed test at a time. Select one failure and try again.");
    EXPECT_FALSE(build_addon_task_command(runner, repo.string(), TaskProfile::CargoTest, TaskSelectFailed{{" a::b "}}));
    // Holds just the trimmed name, without regex escapes. It also shows that the refused call with
    // two names left no arguments behind.
    EXPECT_EQ(runner.args, (std::vector<std::string>{"a::b"}));
    EXPECT_EQ(build_addon_task_command(runner, repo.string(), TaskProfile::CargoTest, TaskSelectFile{"tests/a.php"})->code,
              "task_selection_unsupported");
    // Each regex character gets a backslash in front, the backslash included; the x, an ordinary
    // letter, stays bare.
    EXPECT_EQ(escape_regex_text("$()*+.?[\\]^{|}x"), "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}x");
}

TEST_F(AddonTasks, OutputIsCappedAndTheRunnerStopped) {
    trust();
    // Prints 300000 bytes, more than the 262144 that are kept, then sleeps. A run that only cut
    // the text but waited for the script would take at least 30 seconds.
    write_script(repo / "vendor/bin/phpunit", "head -c 300000 /dev/zero | tr '\\0' 'x'\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    const std::string out = run();
    // The output is cut at exactly the limit, so the last 37856 bytes are dropped.
    EXPECT_EQ(out.size(), kTaskOutputLimit);
    // The bound lies well under the script's 30 seconds of sleep, so passing it means the runner
    // was stopped and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_NE(last_audit().find("with 262144 bytes, truncated"), std::string::npos);
}

TEST_F(AddonTasks, CancellingKillsTheWholeGroupAndOneRunPerCommand) {
    trust();
    const fs::path pid_file = env.root() / "grandchild.pid";
    // The shell starts a sleep in the background, notes its process number and waits for it.
    // Killing only the shell would leave the sleep running, which is what the check on the
    // grandchild detects.
    write_script(repo / "vendor/bin/phpunit", "sleep 60 &\necho $! > '" + pid_file.string() + "'\necho started\nwait\n");
    std::string outcome;
    // run_addon_task blocks, so the first run needs its own thread. That thread writes outcome,
    // which may be read only after join.
    std::thread runner([&] { outcome = refusal(); });
    while (!fs::exists(pid_file) || read_file(pid_file).empty()) std::this_thread::sleep_for(10ms);
    // The process number is in the file by now, so the first run is surely under way and a second
    // for the same add-on and command must be refused.
    EXPECT_EQ(error_of([&] { run_addon_task(*host, request()); }),
              "invalid argument: This analysis is already running. Cancel it before starting another.");
    // No run belongs to this command, so there is nothing to cancel and the running one must not
    // be touched.
    EXPECT_FALSE(cancel_addon_task(*host, "acme.tools", "acme.tools.other"));
    EXPECT_TRUE(cancel_addon_task(*host, "acme.tools", "acme.tools.tests"));
    runner.join();
    EXPECT_EQ(outcome, "invalid argument: You cancelled this run before it finished.");
    const pid_t grandchild = std::stoi(read_file(pid_file));
    // Killed with its group: gone, or a zombie left for init to reap.
    const auto alive = [&] {
        // Signal 0 is not delivered; kill only reports whether the process exists.
        if (::kill(grandchild, 0) != 0) return false;
        const std::string stat = read_file("/proc/" + std::to_string(grandchild) + "/stat");
        // The line reads like "123 (sleep) Z ...", with the state two characters after the closing
        // bracket. The last bracket is searched because a program name may contain one itself. If
        // none is found the process counts as alive, and the loop below looks again.
        const auto close = stat.rfind(')');
        return close == std::string::npos || stat.substr(close + 2, 1) != "Z";
    };
    // Dying takes a moment after the signal, so this polls for up to 200 times 10 ms, two seconds.
    for (int i = 0; i < 200 && alive(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(alive());
    // The finished run has left the table of running tasks, so cancelling again finds nothing.
    EXPECT_FALSE(cancel_addon_task(*host, "acme.tools", "acme.tools.tests"));
    // The key is free again.
    fs::remove(pid_file);
    write_script(repo / "vendor/bin/phpunit", "echo again\n");
    EXPECT_EQ(run(), "again\n");
}

TEST_F(AddonTasks, CargoComesFromTheSearchPath) {
    trust();
    write_file(repo / "Cargo.toml", "[package]\n");
    // Copied into a string at once, because the pointer from getenv need not survive the setenv
    // calls below.
    const std::string path = std::getenv("PATH");
    const fs::path bin = env.root() / "bin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    // With an empty folder as the whole search path no cargo can be found, not even one installed
    // on this machine. The text speaks of starting, not of a missing installed runner as for
    // Vitest.
    EXPECT_EQ(refusal(TaskSelectAll{}, TaskProfile::CargoTest), "invalid argument: QVX could not start the runner for that profile.");
    write_script(bin / "cargo", "echo cargo \"$@\"\n");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const std::string out = run(TaskSelectFailed{{"tests::one"}}, TaskProfile::CargoTest);
    ::setenv("PATH", path.c_str(), 1);
    // The selector follows the fixed arguments as a plain name; its colons need no escaping.
    EXPECT_EQ(out, "cargo test --no-fail-fast tests::one\n");
}

}  // namespace
}  // namespace qm::test
