// Debugging sessions against the scripted adapter (tests/support/fake_debug_adapter.js, run by
// the real node): the start-up order adapters need, the launch arguments, sessions listed with
// their live status, control with the thread that stopped, evaluation, the state view with its
// paused rule, and every failure a user can meet (unknown or unready configuration, a silent
// adapter, one that exits at once or is killed, bad frames, untrusted repositories).
#include <gtest/gtest.h>

#include <signal.h>

#include "core/error/app_error.hpp"
#include "debugger_fixture.hpp"
#include "text.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/debugger/launch.hpp"
#include "features/ide/debugger/state_view.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Every test here starts with the repository trusted, because both a launch and a request to an
// adapter are refused without trust. Tests of the untrusted case take it back with trust(false).
class DebugSessionsTest : public DebuggerTest {
protected:
    void SetUp() override {
        // This override replaces the base set-up, so it has to call it, and has to do so before
        // trust().
        DebuggerTest::SetUp();
        trust();
    }
};

TEST_F(DebugSessionsTest, TheStartUpOrderLetsTheAdapterStopAtItsBreakpoint) {
    fake_node_adapter();
    write("src/app.js", "let x = 21;\nlet y = x * 2;\nconsole.log(y);\n");
    // No session exists yet, so the setBreakpoints request found in the adapter's log further down
    // can only come from the launch itself.
    dbg::toggle_breakpoint(path_, "src/app.js", 3, std::nullopt, std::nullopt);
    dbg::DebugSession s = launch();
    EXPECT_EQ(s.status, "running");
    EXPECT_EQ(s.adapter_id, "node");
    EXPECT_EQ(s.label, "Launch Node index.js");
    // The id and the start time differ from run to run, so only their lengths are checked.
    EXPECT_EQ(s.id.size(), 36u);
    EXPECT_EQ(s.started_at.size(), 24u);
    EXPECT_TRUE(s.pid);
    EXPECT_FALSE(s.last_error);

    // initialize (seq 1), launch at once, then the configuration once the adapter is initialized.
    auto log = adapter_log();
    std::vector<std::string> commands;
    for (const auto& m : log) commands.push_back(m["command"]);
    // The whole list is compared, so an extra request fails the test just as a changed order does.
    // An adapter may hold back its answer to launch until configurationDone has arrived, so a
    // launch that waited for that answer first would never get to the configuration.
    EXPECT_EQ(commands, (std::vector<std::string>{"initialize", "launch", "setBreakpoints", "setExceptionBreakpoints",
                                                  "configurationDone"}));
    EXPECT_EQ(log[0]["seq"], 1);
    EXPECT_EQ(log[0]["arguments"], dbg::dap_initialize_arguments("node"));
    EXPECT_EQ(log[0]["arguments"]["clientID"], "quillmoor");
    EXPECT_EQ(log[1]["arguments"]["program"], path_ + "/index.js");
    // The session keeps "node" as its adapter id, while the arguments sent to the adapter carry
    // the type "pwa-node".
    EXPECT_EQ(log[1]["arguments"]["type"], "pwa-node");
    // The path relative to the repository goes out as an absolute one, with the bare file name
    // beside it. The two nullopt values given to toggle_breakpoint leave no trace: the breakpoint
    // object holds its line and nothing else.
    EXPECT_EQ(log[2]["arguments"], (Json{{"source", {{"name", "app.js"}, {"path", path_ + "/src/app.js"}}},
                                         {"breakpoints", Json::array({{{"line", 3}}})},
                                         {"sourceModified", false}}));
    // The request is sent even when there are no filters, with an empty array.
    EXPECT_EQ(log[3]["arguments"], (Json{{"filters", Json::array()}}));
    auto bps = dbg::list_breakpoints(path_);
    ASSERT_EQ(bps.size(), 1u);
    // The stored breakpoint, not just the session, is marked verified by the time the launch
    // returns.
    EXPECT_EQ(bps[0].verified, true);

    // The log starts with the launch's own entry.
    ASSERT_TRUE(eventually([&] { return logged(s.id, "stopped"); }));
    auto entries = log_of(s.id);
    auto started = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "started"; });
    ASSERT_NE(started, entries.end());
    EXPECT_EQ(started->kind, "lifecycle");
    EXPECT_EQ(started->text, "Started node " + path_ + "/node_modules/js-debug/src/dapDebugServer.js");
    EXPECT_EQ(started->body, (Json{{"adapter", "node"}, {"configId", "node:launch-file"}}));
}

TEST_F(DebugSessionsTest, LaunchArgumentsTakeTheChosenFileAndTheExtraMembers) {
    fake_node_adapter();
    write("tool.js", "");
    fs::create_directories(root_ / "folder");
    launch("tool.js", Json{{"stopOnEntry", true}, {"env", {{"A", "1"}}}});
    launch("folder");  // a folder changes nothing
    // A file that does not exist is passed over like the folder, and index.js is started. A path
    // that leaves the repository or is empty is an error instead, as the end of this test shows.
    launch("missing.js");
    // The extra members are laid over the finished arguments, so their "program" wins over the
    // chosen tool.js.
    launch("tool.js", Json{{"program", "/elsewhere/x.js"}});
    std::vector<Json> launches;
    // The log gathers the messages of all four launches, so the launch requests are picked out;
    // they stand in the order of the calls above.
    for (const auto& m : adapter_log())
        if (m["command"] == "launch") launches.push_back(m["arguments"]);
    ASSERT_EQ(launches.size(), 4u);
    EXPECT_EQ(launches[0]["program"], path_ + "/tool.js");
    EXPECT_EQ(launches[0]["stopOnEntry"], true);
    EXPECT_EQ(launches[0]["env"], (Json{{"A", "1"}}));
    EXPECT_EQ(launches[1]["program"], path_ + "/index.js");
    EXPECT_EQ(launches[2]["program"], path_ + "/index.js");
    EXPECT_EQ(launches[3]["program"], "/elsewhere/x.js");

    // The array [1] is valid JSON but has no members to merge, so it is refused rather than
    // ignored.
    EXPECT_EQ(error_of([&] { launch("tool.js", Json::array({1})); }),
              "invalid argument: extra debug launch arguments must be an object");
    EXPECT_EQ(error_of([&] { launch("../x"); }), "invalid argument: path '../x' escapes the repo root");
    EXPECT_EQ(error_of([&] { launch(""); }), "invalid argument: rel_path is required");
}

TEST_F(DebugSessionsTest, TheChosenFileIsLaunchedWhereNoWellKnownProgramFileExists) {
    fake_node_adapter();
    // With index.js gone the Node configuration is no longer listed, yet launching it by its id
    // still works when a file is chosen.
    fs::remove(root_ / "index.js");
    write("tools/run.js", "console.log(1);\n");
    ASSERT_EQ(state()["launch_configs"].size(), 1u) << "only the PHP listener without a program file";
    dbg::DebugSession s = launch("tools/run.js");
    // The label is made from the file that is really started: "Launch Node index.js" in the first
    // test, "Launch Node tools/run.js" here.
    EXPECT_EQ(s.label, "Launch Node tools/run.js");
    EXPECT_EQ(s.config_id, "node:launch-file");
    auto log = adapter_log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1]["arguments"]["program"], path_ + "/tools/run.js");
    EXPECT_EQ(log[1]["arguments"]["type"], "pwa-node");
    // What names no file, or no configuration that launches one, still finds nothing to start.
    EXPECT_EQ(error_of([&] { launch("tools"); }), "invalid argument: debug launch config 'node:launch-file' not found");
    EXPECT_EQ(error_of([&] { dbg::debug_launch({path_, "php:launch-file", "tools/run.js", std::nullopt}); }),
              "invalid argument: debug launch config 'php:launch-file' not found");
    EXPECT_EQ(error_of([&] { launch("../outside.js"); }), "invalid argument: path '../outside.js' escapes the repo root");
}

TEST_F(DebugSessionsTest, ConfigurationsThatCannotRunStartNothing) {
    write("index.js", "");
    // Node and index.js are both there but no adapter has been set up. That gives a configuration
    // that is known but not ready, so its error says "not available", where the Python one says
    // "not found".
    link_tool("node", "/usr/bin/node");
    EXPECT_EQ(error_of([&] { dbg::debug_launch({path_, "python:launch-file", std::nullopt, std::nullopt}); }),
              "invalid argument: debug launch config 'python:launch-file' not found");
    EXPECT_EQ(error_of([&] { launch(); }), "invalid argument: debug adapter for 'Launch Node index.js' is not available");
    EXPECT_TRUE(dbg::list_repo_sessions(path_).empty());
    EXPECT_FALSE(fs::exists(base_ / "adapter.log"));
    // A PHP override that names no program: the start fails, the adapter's group is gone.
    env_.set("QVX_PHP_DEBUG_ADAPTER", (base_ / "no-such-adapter").string());
    // This configuration passes the lookup and fails only when the program is started, so the
    // message carries the system's own reason; 2 is ENOENT.
    EXPECT_EQ(error_of([&] { dbg::debug_launch({path_, "php:xdebug-listen", std::nullopt, std::nullopt}); }),
              "failed to start debug adapter '" + (base_ / "no-such-adapter").string() +
                  "': No such file or directory (os error 2)");
    // A start that fails leaves no session behind, unlike an adapter that starts and then exits,
    // which stays listed until it is stopped.
    EXPECT_TRUE(dbg::list_repo_sessions(path_).empty());
    trust(false);
    // The same call gave "not available" a moment ago, so trust is checked before the adapter's
    // readiness.
    EXPECT_EQ(error_of([&] { launch(); }), "invalid argument: IDE project trust is required for debugger launch");
}

TEST_F(DebugSessionsTest, AnAdapterThatEndsAtOnceIsListedAsExitedWithHowItEnded) {
    // "Some(3)" is an exit with code 3. A process killed by a signal has no exit code, which is
    // written as "None".
    for (const auto& [mode, text] : {std::pair{"exit3", "debug adapter exited with Some(3)"},
                                     std::pair{"signal", "debug adapter exited with None"}}) {
        fake_node_adapter(mode);
        // The launch only has to fail; its wording is left open, and the way the adapter ended is
        // checked on the session instead.
        EXPECT_NE(error_of([&] { launch(); }), "(no error)") << mode;
        std::vector<dbg::DebugSession> sessions;
        // The exit is noticed in the background, so the list is polled. The lambda fills the outer
        // vector, and the checks below use the list from the poll that succeeded.
        ASSERT_TRUE(eventually([&] {
            sessions = dbg::list_repo_sessions(path_);
            return sessions.size() == 1 && sessions[0].status == "exited";
        }));
        EXPECT_EQ(sessions[0].last_error, text);
        Json view = state();
        EXPECT_EQ(view["sessions"][0]["status"], "exited");
        EXPECT_EQ(view["sessions"][0]["stopped_at"], sessions[0].last_activity_at);
        EXPECT_EQ(view["sessions"][0]["threads"], Json::array());
        // Stopping also takes the exited session off the list. The second mode depends on it,
        // since it waits for exactly one session.
        EXPECT_EQ(control("stop")["status"], "stopped");
    }
}

TEST_F(DebugSessionsTest, SessionsAreListedInIdOrderAndStateNewestFirst) {
    fake_node_adapter();
    dbg::DebugSession a = launch();
    // The pause keeps the two start times apart, as the state view is expected to put the later
    // session first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dbg::DebugSession b = launch();
    // "/." at the end is another spelling of the same directory and must find the same sessions.
    auto listed = dbg::list_repo_sessions(path_ + "/.");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_LT(listed[0].id, listed[1].id);
    // Two different orders are in play: first_session_id takes the lowest id, which may belong to
    // either launch, while the state view's active session is the newest one, b.
    EXPECT_EQ(dbg::first_session_id(path_), listed[0].id);
    Json view = state();
    ASSERT_EQ(view["sessions"].size(), 2u);
    EXPECT_EQ(view["sessions"][0]["id"], b.id);
    EXPECT_EQ(view["active_session_id"], b.id);
    // A link to the repository finds the same sessions.
    fs::create_directory_symlink(root_, base_ / "link");
    EXPECT_EQ(dbg::list_repo_sessions((base_ / "link").string()).size(), 2u);

    // idle time grows while nothing is asked, and starts again with a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // 60 ms of sleep against a bound of 50 leaves some room. Reading the summary is not itself a
    // request to the adapter, so it can be used to measure the idle time.
    EXPECT_GE(dbg::debug_session_summary(a.id).idle_ms, 50u);
    dbg::dap_send_request(a.id, "threads");
    EXPECT_LT(dbg::debug_session_summary(a.id).idle_ms, 50u);
    EXPECT_GT(dbg::debug_session_summary(a.id).event_count, 0u);
}

TEST_F(DebugSessionsTest, TheStateViewLooksIntoThePausedProgram) {
    fake_node_adapter();
    write("src/app.js", "x\n");
    dbg::DebugSession s = launch();
    // Without this wait the view could be taken while the program still runs, and then there would
    // be no stop reason and no stopped thread to look into.
    ASSERT_TRUE(eventually([&] { return logged(s.id, "stopped"); }));
    Json view = state();
    // The keys come out in alphabetical order because the JSON object keeps them sorted, not
    // because the view writes them so.
    EXPECT_EQ(keys_of(view), (std::vector<std::string>{"active_session_id", "adapters", "blockers", "breakpoints",
                                                       "checked_at", "console", "events", "launch_configs", "repo_path",
                                                       "selected_config_id", "sessions"}));
    EXPECT_EQ(view["selected_config_id"], "node:launch-file");
    const Json& ses = view["sessions"][0];
    EXPECT_EQ(ses["status"], "paused");
    EXPECT_EQ(ses["stop_reason"], "breakpoint");
    // Threads without an integer id are left out.
    ASSERT_EQ(ses["threads"].size(), 2u);
    EXPECT_EQ(ses["threads"][0], (Json{{"id", 1}, {"name", "main"}, {"reason", "breakpoint"}, {"stopped", true}}));
    // Only the thread that the stop event names is marked as stopped.
    EXPECT_EQ(ses["threads"][1]["stopped"], false);
    EXPECT_EQ(ses["active_thread_id"], 1);
    ASSERT_EQ(ses["stack"].size(), 2u);
    // A source inside the repository gets a relative path. One outside it, such as
    // /usr/lib/outside.js in the next frame, keeps its full path and has null as its relative
    // path.
    EXPECT_EQ(ses["stack"][0]["rel_path"], "src/app.js");
    EXPECT_EQ(ses["stack"][0]["line"], 3);
    EXPECT_EQ(ses["stack"][1]["name"], "frame");
    EXPECT_EQ(ses["stack"][1]["source_path"], "/usr/lib/outside.js");
    EXPECT_TRUE(ses["stack"][1]["rel_path"].is_null());
    // The top frame of the stopped thread is the active one; the scopes and variables below are
    // read for it.
    EXPECT_EQ(ses["active_frame_id"], 101);
    ASSERT_EQ(ses["scopes"].size(), 1u);
    EXPECT_EQ(ses["scopes"][0]["variables_reference"], 7);
    ASSERT_EQ(ses["variables"].size(), 2u);
    EXPECT_EQ(ses["variables"][0]["value"], "21");
    EXPECT_EQ(ses["variables"][0]["evaluate_name"], "x");
    EXPECT_EQ(ses["variables"][1]["value"], "");  // not a string
    // In the protocol a reference of 0 means that the variable has no children to fetch.
    EXPECT_EQ(ses["variables"][1]["variables_reference"], 0);
    EXPECT_TRUE(ses["variables"][1]["type"].is_null());

    // Stepping goes on in the thread that stopped; continuing ends "paused" even before the
    // adapter says "continued".
    Json stepped = control("step_over");
    EXPECT_EQ(stepped["status"], "running");
    // The actions have names of their own: "step_over" is sent to the adapter as "next".
    EXPECT_EQ(stepped["raw"]["command"], "next");
    EXPECT_EQ(stepped["session"]["status"], "running");
    // Waiting for the reason "step" proves that this is a new stop; the earlier one had the reason
    // "breakpoint".
    ASSERT_TRUE(eventually([&] { return state()["sessions"][0]["stop_reason"] == "step"; }));
    EXPECT_EQ(state()["sessions"][0]["status"], "paused");
    EXPECT_EQ(control("continue")["status"], "running");
    // The view is read at once, without polling, because the session has to count as running as
    // soon as the continue is accepted.
    view = state();
    EXPECT_EQ(view["sessions"][0]["status"], "running");
    EXPECT_EQ(view["sessions"][0]["threads"][0]["stopped"], false);
    // A pause only asks the program to stop, so the result still says "running"; "paused" follows
    // with the adapter's event.
    EXPECT_EQ(control("pause")["status"], "running");
    ASSERT_TRUE(eventually([&] { return state()["sessions"][0]["status"] == "paused"; }));
    EXPECT_EQ(state()["sessions"][0]["stop_reason"], "pause");

    // Names are matched exactly. Another case, the protocol's own names and an empty string are
    // all refused, and none falls back to a default action.
    for (const char* refused : {"Continue", "next", "stepIn", ""})
        EXPECT_EQ(error_of([&] { control(refused); }),
                  fmt::format("invalid argument: unsupported debugger control action '{}'", refused));
}

TEST_F(DebugSessionsTest, ControlFollowsTheThreadTheProgramStoppedIn) {
    fake_node_adapter();
    // The variable has to be set before the launch, since the adapter process gets its environment
    // when it is started.
    env_.set("FAKE_DAP_THREAD", "2");
    dbg::DebugSession s = launch();
    ASSERT_TRUE(eventually([&] { return logged(s.id, "stopped"); }));
    Json view = state();
    EXPECT_EQ(view["sessions"][0]["threads"][1]["stopped"], true);
    // No new stop is waited for between the two actions, and both still have to go to thread 2.
    control("step_over");
    control("continue", "  ");  // a blank id counts as none
    std::vector<Json> sent;
    for (const auto& m : adapter_log())
        if (m["command"] == "next" || m["command"] == "continue") sent.push_back(m["arguments"]);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Json{{"threadId", 2}}));
    EXPECT_EQ(sent[1], (Json{{"threadId", 2}}));
}

TEST_F(DebugSessionsTest, EvaluateTrimsTheExpressionAndSendsOnlyWhatWasGiven) {
    fake_node_adapter();
    dbg::DebugSession s = launch();
    // The session is found through the repository path here. The frame id -1 and the empty context
    // look like missing values but count as given, and reach the adapter unchanged.
    Json got = dbg::debug_evaluate({path_, std::nullopt, "  x*2 ", -1, ""});
    EXPECT_EQ(got, (Json{{"expression", "x*2"}, {"frame_id", -1}, {"indexed_variables", nullptr},
                         {"named_variables", nullptr}, {"raw", {{"result", "42"}, {"type", "number"}, {"variablesReference", 0}}},
                         {"result", "42"}, {"type", "number"}, {"variables_reference", 0}}));
    // Without a frame id the paused program is evaluated in the top frame of its stopped thread.
    ASSERT_TRUE(eventually([&] { return logged(s.id, "stopped"); }));
    // This time the session id alone is enough, without a repository path.
    Json in_frame = dbg::debug_evaluate({std::nullopt, s.id, "x", std::nullopt, std::nullopt});
    EXPECT_EQ(in_frame["frame_id"], 101);
    // A refusal is the adapter's reason, never an empty result.
    EXPECT_EQ(error_of([&] { dbg::debug_evaluate({std::nullopt, s.id, "fail", std::nullopt, std::nullopt}); }),
              "invalid argument: the debug adapter refused the evaluation: bad: cannot evaluate");
    std::vector<Json> sent;
    for (const auto& m : adapter_log())
        if (m["command"] == "evaluate") sent.push_back(m["arguments"]);
    // The refused evaluation was sent too, so it counts as the third.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Json{{"context", ""}, {"expression", "x*2"}, {"frameId", -1}}));
    // A context that was not given becomes "repl", unlike the empty one above, which stayed empty.
    EXPECT_EQ(sent[1], (Json{{"context", "repl"}, {"expression", "x"}, {"frameId", 101}}));
    // Once the program runs again there is no active frame to give.
    control("continue");
    dbg::debug_evaluate({std::nullopt, s.id, "x", std::nullopt, std::nullopt});
    // The member is left out altogether rather than sent as null.
    EXPECT_FALSE(adapter_log().back()["arguments"].contains("frameId"));
    EXPECT_EQ(error_of([&] { dbg::debug_evaluate({std::nullopt, std::nullopt, "x", std::nullopt, std::nullopt}); }),
              "invalid argument: session_id is required");
    EXPECT_EQ(error_of([&] { dbg::debug_evaluate({path_, s.id, "  ", std::nullopt, std::nullopt}); }),
              "invalid argument: expression is required");
}

TEST_F(DebugSessionsTest, RequestsAreCheckedAndWaitedForWithinTheirLimits) {
    fake_node_adapter("string-seq");
    const std::string id = launch().id;
    // The command is not trimmed: " threads" is refused for its space, while a command of blanks
    // alone counts as missing and gets its own message.
    for (const char* bad : {"stack trace", " threads", "a.b"})
        EXPECT_EQ(error_of([&] { dbg::dap_send_request(id, bad); }),
                  fmt::format("invalid argument: DAP command '{}' contains unsupported characters", bad));
    EXPECT_EQ(error_of([&] { dbg::dap_send_request(id, "  "); }), "invalid argument: DAP command is required");
    // A wait below a second is a second; the answer's string request_seq never reaches it.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of([&] { dbg::dap_send_request(id, "threads", std::nullopt, 200); }),
              "debug adapter request 'threads' timed out after 1000 ms");
    // The request asked for 200 ms and must have waited about 1000; the bound of 990 allows for a
    // little difference between the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(990));
    EXPECT_EQ(error_of([&] { dbg::dap_send_request("nope", "threads"); }), "invalid argument: debug session 'nope' not found");
    // Trust is withdrawn while the session runs, so it has to be checked for each request and not
    // just at the launch.
    trust(false);
    EXPECT_EQ(error_of([&] { dbg::dap_send_request(id, "threads"); }),
              "invalid argument: IDE project trust is required for debugger adapter command");
    // Untrusted, the state view still lists the session, with nothing asked of its adapter.
    fs::remove(base_ / "adapter.log");
    Json view = state();
    ASSERT_EQ(view["sessions"].size(), 1u);
    EXPECT_EQ(view["sessions"][0]["threads"], Json::array());
    EXPECT_EQ(view["blockers"][0]["id"], "ide-trust-required");
    EXPECT_TRUE(adapter_commands().empty());
}

TEST_F(DebugSessionsTest, WhatTheAdapterSaysOffTheProtocolReachesTheConsoleAndTheLog) {
    for (const char* mode : {"stderr-long", "reverse", "events801", "bad-frame"}) {
        fake_node_adapter(mode);
        fs::remove(base_ / "adapter.log");
        // The result is kept instead of checked, because in the "bad-frame" mode the launch is
        // meant to fail and still leave a session to look at.
        std::string failure = error_of([&] { launch(); });
        // The lowest id is the right one only because each round stops its session at the end, so
        // there is one at a time.
        const std::string id = dbg::first_session_id(path_);
        Json view = state();
        // This refers into a view taken once, so the waits below ask for a fresh state() each
        // time.
        const Json& ses = view["sessions"][0];
        if (std::string(mode) == "stderr-long") {
            ASSERT_TRUE(eventually([&] { return !state()["console"].empty(); }));
            Json first = state()["console"][0];
            EXPECT_EQ(first["category"], "stderr");
            // The text is cut after 4000 characters and "..." is added, which makes 4003 in all.
            EXPECT_EQ(first["text"], std::string(4000, 'e') + "...");
            EXPECT_EQ(first["source"], "stderr");
        } else if (std::string(mode) == "reverse") {
            ASSERT_TRUE(eventually([&] { return logged(id, "runInTerminal"); }));
            int requests = 0;
            for (const auto& e : log_of(id)) requests += e.kind == "adapter-request";
            EXPECT_EQ(requests, 1);
            // Nothing is answered back.
            for (const auto& m : adapter_log()) EXPECT_FALSE(m.contains("type") && m["type"] == "response");
        } else if (std::string(mode) == "events801") {
            ASSERT_TRUE(eventually([&] { return log_of(id).size() == 800 && log_of(id).back().name == "stopped"; }));
            // The log holds at most 800 entries and drops the oldest, so the first one left no
            // longer has seq 1.
            EXPECT_GT(log_of(id).front().seq, 1u);
            EXPECT_EQ(ses["events"].size(), 200u);  // the view copies the newest 200
            EXPECT_EQ(view["console"].size(), ses["console"].size());
        } else {
            // The waiting request fails as soon as the output ends, not after its timeout. The
            // real cause, a length of "12abc" that is not a number, is kept in the session's
            // last_error.
            EXPECT_EQ(failure, "debug adapter request 'initialize' got no answer: the adapter's output ended");
            EXPECT_EQ(ses["last_error"],
                      "debug adapter stdout read failed: invalid DAP Content-Length header: Content-Length: 12abc");
            EXPECT_EQ(ses["events"].back()["event"], "read-error");
        }
        // A session can be stopped even when its adapter's output could not be read.
        EXPECT_EQ(control("stop")["status"], "stopped");
    }
}

}  // namespace
}  // namespace qm::test
