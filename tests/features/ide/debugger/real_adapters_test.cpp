// The debugger with the real adapters a user runs: Debian's debugpy driven through the headless
// driver in serve mode (one process across the calls, as the window holds it), and the Node
// adapter for GDB (npm cdt-gdb-adapter, tests/support/npm) on a threaded C program, which stops
// in its worker thread.
#include <gtest/gtest.h>

#include "debugger_fixture.hpp"
#include "serve_session.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Takes small programs that double 21 through a debugging session, so the stop line, the locals
// and an evaluation have known values. Breakpoints are set before the launch, and the state is
// then polled until the session is paused with a stack, because start and step answer "running"
// before the stop is seen. The first test sends its calls through the driver, while the others
// call the debugger's functions directly. A session that a test leaves running is stopped by the
// fixture.
class RealAdaptersTest : public DebuggerTest {};

TEST_F(RealAdaptersTest, DebugpyStopsStepsEvaluatesAndRunsToTheEndThroughTheDriver) {
    // The fixture's PATH holds only its own folder, so the interpreter has to be linked there by
    // name.
    python_with_debugpy();
    // One write for the line the test looks for: print() writes its parts one by one, and the
    // adapter may report them as separate outputs.
    write("main.py", "import sys\nx = 21\ny = x * 2\nsys.stdout.write(\"y %d\\n\" % y)\n");
    ServeSession driver;
    // Returns the value of a call that must succeed. A refusal is recorded with the whole answer,
    // but the test goes on.
    auto ok = [&](const std::string& cmd, const Ordered& args) {
        Ordered answer = driver.call(cmd, args);
        EXPECT_TRUE(answer["ok"].get<bool>()) << cmd << ": " << answer.dump();
        return answer["value"];
    };
    ok("ide_set_read_write_trust", {{"repoPath", path_}, {"trusted", true}});
    Ordered bps = ok("ide_debugger_toggle_breakpoint", {{"repoPath", path_}, {"relPath", "main.py"}, {"line", 3}});
    ASSERT_EQ(bps.size(), 1u);
    // No adapter has seen the breakpoint yet, so verified is null rather than false; it turns true
    // once the session has stopped there.
    EXPECT_TRUE(bps[0]["verified"].is_null());

    Ordered session = ok("ide_debugger_start", {{"repoPath", path_}, {"configId", "python:launch-file"}});
    EXPECT_EQ(session["status"], "running");
    EXPECT_EQ(session["adapter_label"], "Python debugpy");
    const std::string id = session["id"];

    Ordered state;
    // Reads the variable that the polls overwrite, so each call sees the latest state. It needs a
    // stack that is not empty.
    auto top = [&] { return state["sessions"][0]["stack"][0]; };
    ASSERT_TRUE(eventually([&] {
        state = ok("ide_debugger_state", {{"repoPath", path_}});
        // Being paused is not enough, because the checks below read the first frame.
        return state["sessions"][0]["status"] == "paused" && !state["sessions"][0]["stack"].empty();
    }));
    EXPECT_EQ(state["breakpoints"][0]["verified"], true);
    EXPECT_EQ(top()["rel_path"], "main.py");
    EXPECT_EQ(top()["line"], 3);
    EXPECT_EQ(state["sessions"][0]["stop_reason"], "breakpoint");
    bool saw_x = false;
    // Values arrive as text, so 21 is compared as a string.
    for (const auto& v : state["sessions"][0]["variables"]) saw_x |= v["name"] == "x" && v["value"] == "21";
    EXPECT_TRUE(saw_x) << state["sessions"][0]["variables"].dump();

    // The spaces around the expression are there on purpose: the answer must give it back trimmed.
    Ordered evaluated = ok("ide_debugger_evaluate", {{"repoPath", path_},
                                                     {"expression", " x*2 "},
                                                     {"frameId", state["sessions"][0]["active_frame_id"]}});
    EXPECT_EQ(evaluated["expression"], "x*2");
    EXPECT_EQ(evaluated["result"], "42");
    EXPECT_EQ(evaluated["type"], "int");

    EXPECT_EQ(ok("ide_debugger_control", {{"repoPath", path_}, {"action", "step_over"}})["status"], "running");
    ASSERT_TRUE(eventually([&] {
        state = ok("ide_debugger_state", {{"repoPath", path_}});
        return state["sessions"][0]["status"] == "paused" && !state["sessions"][0]["stack"].empty() &&
               top()["line"] == 4;
    })) << state.dump();

    EXPECT_EQ(ok("ide_debugger_control", {{"repoPath", path_}, {"action", "continue"}})["status"], "running");
    // Searches the state of the latest poll. The program writes a newline after "y 42", but the
    // logged text has none.
    auto printed = [&] {
        for (const auto& c : state["console"])
            if (c["text"] == "y 42") return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] {
        state = ok("ide_debugger_state", {{"repoPath", path_}});
        return printed();
    })) << state["console"].dump();
    // The program may be finishing or already over, so only a further pause is ruled out.
    EXPECT_NE(state["sessions"][0]["status"], "paused");

    Ordered stopped = ok("ide_debugger_control", {{"repoPath", path_}, {"action", "stop"}});
    EXPECT_EQ(stopped["message"], "Debug session stopped");
    EXPECT_EQ(stopped["session"]["id"], id);
    // Goes past the ok helper because this call must fail: stopping removes the session, so its id
    // is no longer found.
    Ordered again = driver.call("ide_debugger_control", {{"repoPath", path_}, {"action", "stop"}, {"sessionId", id}});
    EXPECT_FALSE(again["ok"].get<bool>());
    EXPECT_TRUE(again["error"].get<std::string>().find("not found") != std::string::npos) << again.dump();
    EXPECT_TRUE(ok("ide_debugger_state", {{"repoPath", path_}})["sessions"].empty());
}

TEST_F(RealAdaptersTest, DebugpyLaunchesTheOpenFileThroughThePythonThatHasIt) {
    // A shim first on PATH that runs but has no debugpy, as a version manager's may be.
    write_executable(bin_ / "python", "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'Python 3.0'; exit 0; }\nexit 1\n");
    // The second candidate is the interpreter that has debugpy, so the launch succeeds only if the
    // search goes on past a "python" that merely answers --version.
    link_tool("python3", "/usr/bin/python3");
    write("scripts/tool.py", "x = 21\ny = x * 2\nprint(y)\n");
    trust();
    dbg::toggle_breakpoint(path_, "scripts/tool.py", 2, std::nullopt, std::nullopt);
    // The relative path picks the file to run, and the label repeats it.
    dbg::DebugSession s = dbg::debug_launch({path_, "python:launch-file", "scripts/tool.py", std::nullopt});
    EXPECT_EQ(s.label, "Launch Python scripts/tool.py");
    Json view;
    ASSERT_TRUE(eventually([&] {
        view = state();
        return view["sessions"][0]["status"] == "paused" && !view["sessions"][0]["stack"].empty();
    }, std::chrono::seconds(30))) << view.dump();
    EXPECT_EQ(view["sessions"][0]["stack"][0]["rel_path"], "scripts/tool.py");
    EXPECT_EQ(view["sessions"][0]["stack"][0]["line"], 2);
    // No frame given: the local is found in the frame the program stopped in.
    Json evaluated = dbg::debug_evaluate({path_, std::nullopt, "x*2", std::nullopt, std::nullopt});
    EXPECT_EQ(evaluated["result"], "42");
    // The answer names the frame that was used, which must be the active one.
    EXPECT_EQ(evaluated["frame_id"], view["sessions"][0]["active_frame_id"]);
    // The debugger's own prefix is fixed and the rest comes from the adapter, so only the unknown
    // name is looked for there.
    const std::string refused = error_of([&] { dbg::debug_evaluate({path_, std::nullopt, "no_such_name", std::nullopt, std::nullopt}); });
    EXPECT_TRUE(refused.starts_with("invalid argument: the debug adapter refused the evaluation: ")) << refused;
    EXPECT_NE(refused.find("no_such_name"), std::string::npos) << refused;
}

TEST_F(RealAdaptersTest, TheGdbAdapterStopsInTheWorkerThreadAndStaysThereWhileStepping) {
    link_tool("node", "/usr/bin/node");
    link_tool("gdb", "/usr/bin/gdb");
    write("work.c",
          "#include <pthread.h>\n"
          "#include <stdio.h>\n"
          "static void *worker(void *arg) {\n"
          "    int x = 21;\n"
          "    int y = x * 2;\n"
          "    printf(\"y %d\\n\", y);\n"
          "    fflush(stdout);\n"
          "    return arg;\n"
          "}\n"
          "int main(void) {\n"
          "    pthread_t t;\n"
          "    pthread_create(&t, NULL, worker, NULL);\n"
          "    pthread_join(t, NULL);\n"
          "    return 0;\n"
          "}\n");
    write("index.js", "// the Node configuration's program file\n");
    // gcc gets a PATH of its own because it looks up the assembler and linker there, and the
    // test's PATH has neither. -g gives the debugger its line numbers, and -O0 keeps x and y
    // readable as locals.
    auto built = run_command({"/usr/bin/env", "PATH=/usr/bin:/bin", "gcc", "-g", "-O0", "-pthread", "-o",
                              (root_ / "work").string(), (root_ / "work.c").string()});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // This has to be set before the launch. It puts the GDB adapter behind the Node configuration,
    // so the same launch path debugs a C program.
    env_.set("QVX_NODE_DEBUG_ADAPTER",
             (source_dir() / "tests/support/npm/node_modules/cdt-gdb-adapter/dist/debugAdapter.js").string());
    trust();
    dbg::toggle_breakpoint(path_, "work.c", 5, std::nullopt, std::nullopt);
    // The extra arguments replace the program, so the compiled binary runs and not index.js.
    dbg::DebugSession s = launch(std::nullopt, Json{{"program", path_ + "/work"}});
    EXPECT_EQ(s.status, "running");

    Json view;
    // Looks the session up again on each call, so it follows view when a poll replaces it. A
    // reference kept across polls would dangle or show other data.
    auto ses = [&]() -> const Json& { return view["sessions"][0]; };
    ASSERT_TRUE(eventually([&] {
        view = state();
        return ses()["status"] == "paused" && !ses()["stack"].empty();
    }));
    EXPECT_EQ(dbg::list_breakpoints(path_)[0].verified, true);
    // GDB numbers threads from 1 in the order they appear: main is 1 and the worker is 2.
    EXPECT_EQ(ses()["active_thread_id"], 2);
    EXPECT_EQ(ses()["stack"][0]["name"], "worker");
    EXPECT_EQ(ses()["stack"][0]["rel_path"], "work.c");
    EXPECT_EQ(ses()["stack"][0]["line"], 5);
    bool worker_stopped = false;
    // The worker must be marked as stopped in the thread list too, not only be named as the active
    // thread.
    for (const auto& t : ses()["threads"]) worker_stopped |= t["id"] == 2 && t["stopped"] == true;
    EXPECT_TRUE(worker_stopped) << ses()["threads"].dump();

    Json evaluated = dbg::debug_evaluate({path_, std::nullopt, "x*2", ses()["active_frame_id"].get<std::int64_t>(), std::nullopt});
    EXPECT_EQ(evaluated["result"], "42");
    EXPECT_EQ(evaluated["type"], "int");

    EXPECT_EQ(control("step_over")["status"], "running");
    ASSERT_TRUE(eventually([&] {
        view = state();
        return ses()["status"] == "paused" && !ses()["stack"].empty() && ses()["stack"][0]["line"] == 6;
    })) << view.dump();
    EXPECT_EQ(ses()["active_thread_id"], 2);
    EXPECT_EQ(ses()["stack"][0]["name"], "worker");
    // The step went to the worker: the adapter was asked about thread 2.
    control("continue");
    ASSERT_TRUE(eventually([&] {
        view = state();
        for (const auto& c : view["console"])
            if (c["text"] == "y 42") return true;
        return false;
    })) << view["console"].dump();
    // The stop is asked for while the program may already have ended, and must still answer
    // "stopped".
    EXPECT_EQ(control("stop")["status"], "stopped");
}

}  // namespace
}  // namespace qm::test
