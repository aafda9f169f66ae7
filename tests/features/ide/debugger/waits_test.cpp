// The launch's waits, each as long as an adapter is given before the launch moves on or fails:
// an adapter that never answers initialize, and one that never says it is initialized.
#include <gtest/gtest.h>

#include <signal.h>

#include "debugger_fixture.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::json;

class DebugWaitsTest : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        trust();
    }
};

TEST_F(DebugWaitsTest, ASilentAdapterFailsTheLaunchButKeepsItsSessionUntilStopEndsItsGroup) {
    fake_node_adapter("silent");
    const auto pid_file = base_ / "child.pid";
    env_.set("FAKE_DAP_CHILD_PID_FILE", pid_file.string());
    EXPECT_EQ(error_of([&] { launch(); }), "debug adapter request 'initialize' timed out after 10000 ms");
    auto sessions = dbg::list_repo_sessions(path_);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].status, "running");
    ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
    const pid_t child = std::stoi(read_file(pid_file));
    const pid_t adapter = static_cast<pid_t>(*sessions[0].pid);
    EXPECT_EQ(::kill(child, 0), 0);
    Json stopped = control("stop");
    EXPECT_EQ(stopped["status"], "stopped");
    EXPECT_EQ(stopped["message"], "Debug session stopped");
    EXPECT_EQ(stopped["session"]["status"], "stopped");
    EXPECT_FALSE(stopped.contains("raw"));
    EXPECT_EQ(::kill(adapter, 0), -1);
    // What the adapter started is gone with it (a zombie until its parent's parent reaps it at most).
    EXPECT_TRUE(eventually([&] { return ::kill(child, 0) == -1 || read_file("/proc/" + std::to_string(child) + "/stat").find(") Z") != std::string::npos; }));
    EXPECT_EQ(error_of([&] { control("stop", sessions[0].id); }),
              "invalid argument: debug session '" + sessions[0].id + "' not found");
    EXPECT_EQ(error_of([&] { control("stop"); }), "invalid argument: no active debug session");
}

TEST_F(DebugWaitsTest, AnAdapterThatNeverSaysItIsInitializedIsConfiguredAnyway) {
    fake_node_adapter("no-initialized");
    EXPECT_EQ(launch().status, "running");
    EXPECT_EQ(adapter_commands(), (std::vector<std::string>{"initialize", "launch", "setExceptionBreakpoints",
                                                            "configurationDone"}));
    // A refused launch is no failure of the start: the session runs.
    fake_node_adapter("refuse-launch");
    EXPECT_EQ(launch().status, "running");
    EXPECT_EQ(dbg::list_repo_sessions(path_).size(), 2u);
}

}  // namespace
}  // namespace qm::test
