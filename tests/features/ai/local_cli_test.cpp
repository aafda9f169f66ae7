// The runner of local AI command-line clients against fake clients (shell scripts on a temp
// PATH): exit statuses with both outputs, input on a pipe or the null device, a child that floods
// its output without reading its input, the time-out killing the child's whole process group,
// the output ceiling, the scrubbed environment, start failures, and the detached sign-in child.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/platform/env.hpp"
#include "fake_agent.hpp"
#include "features/ai/local_cli.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The process id a script wrote to `file` (waiting for it to appear); -1 when none came.
pid_t read_pid(const fs::path& file) {
    std::string text;
    if (!test::eventually([&] { return !(text = test::read_file(file)).empty() && text.back() == '\n'; })) return -1;
    return std::stoi(text);
}

class LocalCli : public ::testing::Test {
protected:
    CliCommand script(const std::string& name, const std::string& body) { return {bin_.write(name, body), {}}; }
    CliRunResult run(const CliCommand& cmd, std::optional<std::string> input = std::nullopt,
                     std::chrono::nanoseconds timeout = 20s, std::vector<std::string> args = {},
                     std::optional<fs::path> cwd = std::nullopt) {
        return run_cli_with_timeout(timeout, cmd, args, input, cwd);
    }

    test::FakeAgentBin bin_;
};

TEST(FindCliExecutable, BatchScriptsGoThroughTheCommandInterpreter) {
    struct Case {
        const char* program;
        std::vector<std::string> leading;
        std::vector<std::string> args;
        CliCommandLine expected;
    };
    const Case cases[] = {
        {"/usr/bin/codex", {}, {"exec", "-"}, {"/usr/bin/codex", {"exec", "-"}}},
        {"/opt/agent", {"--lead"}, {"x"}, {"/opt/agent", {"--lead", "x"}}},
        {"C:/tools/claude.cmd", {}, {"-p"}, {"cmd.exe", {"/C", "C:/tools/claude.cmd", "-p"}}},
        {"/x/grok.BAT", {"a"}, {"b"}, {"cmd.exe", {"/C", "/x/grok.BAT", "a", "b"}}},
        {"/x/Run.CmD", {}, {}, {"cmd.exe", {"/C", "/x/Run.CmD"}}},
        {"/x/.cmd", {}, {"a"}, {"/x/.cmd", {"a"}}},             // only a leading dot: no extension
        {"/x/tool.cmd.sh", {}, {}, {"/x/tool.cmd.sh", {}}},     // the last extension counts
        {"/x/cmd", {}, {}, {"/x/cmd", {}}},
        {"/x.bat/tool", {}, {}, {"/x.bat/tool", {}}},           // the folder's name plays no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(find_cli_executable({c.program, c.leading}, c.args), c.expected);
    }
}

TEST(CliExitStatus, TextNamesTheCodeOrTheSignal) {
    EXPECT_EQ((CliExitStatus{0, std::nullopt, false}).text(), "exit status: 0");
    EXPECT_EQ((CliExitStatus{2, std::nullopt, false}).text(), "exit status: 2");
    EXPECT_EQ((CliExitStatus{std::nullopt, SIGKILL, false}).text(), "signal: 9 (SIGKILL)");
    EXPECT_EQ((CliExitStatus{std::nullopt, SIGSEGV, true}).text(), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST_F(LocalCli, NonZeroExitIsNoErrorAndKeepsBothOutputs) {
    auto cmd = script("agent", "printf 'out\\377\\376'; printf 'err text' >&2; exit 3\n");
    auto got = run(cmd);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->status.code, 3);
    EXPECT_FALSE(got->status.success());
    EXPECT_EQ(got->stdout_bytes, "out\xff\xfe");  // byte for byte, not decoded
    EXPECT_EQ(got->stderr_bytes, "err text");
}

TEST_F(LocalCli, ArgumentsFollowTheLeadingOnesUnchanged) {
    auto cmd = script("agent", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    cmd.args = {"--lead"};
    auto got = run(cmd, std::nullopt, 20s, {"two words", "$HOME", "-", ""});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->stdout_bytes, "[--lead][two words][$HOME][-][]");
}

TEST_F(LocalCli, KilledBySignalReportsTheSignal) {
    auto got = run(script("agent", "kill -9 $$\n"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status.signal, SIGKILL);
    EXPECT_EQ(got->status.text(), "signal: 9 (SIGKILL)");
}

TEST_F(LocalCli, InputGoesOnAPipeOrTheNullDevice) {
    auto cmd = script("agent", "cat; echo \"|$?\"\n");
    // Absent: the null device, so reading ends at once.
    auto none = run(cmd);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->stdout_bytes, "|0\n");
    // Present and empty: a pipe already closed.
    auto empty = run(cmd, std::string());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stdout_bytes, "|0\n");
    // Larger than any pipe buffer: whole, in order, then end of input.
    std::string big;
    for (int i = 0; big.size() < 3'000'000; ++i) big += std::to_string(i) + "\n";
    auto whole = run(cmd, big);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->stdout_bytes, big + "|0\n");
}

TEST_F(LocalCli, BothOutputsFloodingAtOnceComeBackWhole) {
    auto got = run(script("agent", "head -c 3000000 /dev/zero >&2 & head -c 3000000 /dev/zero; wait\n"));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->stdout_bytes.size(), 3000000u);
    EXPECT_EQ(got->stderr_bytes.size(), 3000000u);
}

TEST_F(LocalCli, ChildFloodingWithoutReadingItsInputDoesNotDeadlock) {
    // The child never reads the 4 MiB prompt and fills its output; the runner keeps draining
    // while the write waits, and the child's early exit fails the write instead of hanging.
    auto cmd = script("agent", "head -c 8000000 /dev/zero\n");
    auto got = run(cmd, std::string(4 << 20, 'p'));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::Write);
    EXPECT_EQ(got.error().os_error, EPIPE);
    EXPECT_EQ(got.error().message, "Broken pipe (os error 32)");
}

TEST_F(LocalCli, ChildClosingItsInputEarlyIsAWriteErrorAndIsKilled) {
    // Closes its input without reading and would run on: the prompt cannot be delivered, so the
    // run ends at once with the write's error rather than at the time-out.
    const fs::path pid_file = bin_.scratch() / "pid";
    auto cmd = script("agent", "echo $$ > '" + pid_file.string() + "'\nexec 0<&-\nsleep 300\n");
    auto got = run(cmd, std::string(4 << 20, 'p'), 600s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::Write);
    EXPECT_EQ(got.error().os_error, EPIPE);
    pid_t leader = read_pid(pid_file);
    ASSERT_GT(leader, 0);
    EXPECT_TRUE(test::eventually([&] { return !test::group_alive(leader); }));
}

TEST_F(LocalCli, TimeOutKillsTheWholeProcessGroup) {
    const fs::path pids = bin_.scratch() / "pids";
    // The client leaves a grandchild behind, in its own process group, and hangs.
    auto cmd = script("agent", "sleep 300 & echo $! > '" + pids.string() + ".child'\necho $$ > '" + pids.string() +
                                   "'\nsleep 300\n");
    auto got = run(cmd, std::nullopt, 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::TimedOut);
    EXPECT_EQ(got.error().message, "CLI command timed out");
    pid_t leader = read_pid(pids);
    pid_t grandchild = read_pid(fs::path(pids.string() + ".child"));
    ASSERT_GT(leader, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::eventually([&] { return test::gone_or_zombie(grandchild); }));
    EXPECT_TRUE(test::gone_or_zombie(leader));
    EXPECT_TRUE(test::eventually([&] { return !test::group_alive(leader); }));
}

TEST_F(LocalCli, TimeOutAlsoBoundsAPromptTheChildNeverReads) {
    // Neither reads nor exits: the write of a prompt larger than the pipe cannot finish.
    auto cmd = script("agent", "sleep 300\n");
    auto got = run_cli_with_timeout(1s, cmd, {}, std::string(4 << 20, 'p'), std::nullopt, "Codex");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::TimedOut);
    EXPECT_EQ(got.error().message, "Codex command timed out");
}

TEST_F(LocalCli, OutputPastTheCeilingEndsTheRun) {
    auto got = run(script("agent", "head -c 70000000 /dev/zero; sleep 300\n"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::OutputTooLarge);
    EXPECT_EQ(got.error().message, "CLI output exceeded 64 MiB");
}

TEST_F(LocalCli, ChildEnvironmentHasNoProgramVariables) {
    test::TempEnv env;
    env.set("QVX_TEST_SECRET", "s3cret-value");
    env.set("QVX_SERVICE_TOKEN", "tok");
    env.set("QM_KEEP_ME", "kept");
    auto got = run(script("agent", "env\n"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->stdout_bytes.find("QVX_"), std::string::npos);
    EXPECT_EQ(got->stdout_bytes.find("s3cret-value"), std::string::npos);
    EXPECT_NE(got->stdout_bytes.find("QM_KEEP_ME=kept"), std::string::npos);
    EXPECT_NE(got->stdout_bytes.find("PATH=" + bin_.bin().string()), std::string::npos);
}

TEST_F(LocalCli, WorkingFolderIsTheGivenOneOrOurs) {
    auto cmd = script("agent", "pwd -P\n");
    test::TempDir there;
    auto in_there = run(cmd, std::nullopt, 20s, {}, there.path());
    ASSERT_TRUE(in_there);
    EXPECT_EQ(in_there->stdout_bytes, fs::canonical(there.path()).string() + "\n");
    auto here = run(cmd);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->stdout_bytes, fs::canonical(fs::current_path()).string() + "\n");
}

TEST_F(LocalCli, MissingProgramIsTheSystemsNotFoundError) {
    auto got = run({bin_.bin() / "no-such-agent", {}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CliError::Kind::Start);
    EXPECT_EQ(got.error().os_error, ENOENT);
    EXPECT_EQ(got.error().message, "No such file or directory (os error 2)");
}

TEST_F(LocalCli, DetachedChildRunsOnAndIsReapedWhenItEnds) {
    const fs::path pid_file = bin_.scratch() / "signin.pid";
    const fs::path env_file = bin_.scratch() / "signin.env";
    test::TempEnv env;
    env.set("QVX_TEST_SECRET", "s3cret-value");
    auto cmd = script("agent", "env > '" + env_file.string() + "'\necho $$ > '" + pid_file.string() + "'\n");
    ASSERT_TRUE(start_cli_detached(cmd, {"login"}));
    pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    // Ours to reap: it must not stay behind as a zombie.
    EXPECT_TRUE(test::eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(test::read_file(env_file).find("QVX_"), std::string::npos);

    auto missing = start_cli_detached({bin_.bin() / "no-such-agent", {}}, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qm::ai
