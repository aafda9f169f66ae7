// The debugger's five commands as the front end calls them: arguments read by key (a wrong type
// or a missing required one refused before any body runs), the optional ones optional, records
// written with their keys in order, errors answered through the sanitiser.
#include <gtest/gtest.h>

#include "../debugger_fixture.hpp"
#include "command_call.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::json;

// Calls the debugger commands by name with JSON arguments and checks both outcomes: the error text
// of a refused call, and the keys and values of an accepted one. Calls that concern the repository
// get its path through with_repo. The second test builds on its own earlier calls, from
// breakpoints to a session, an evaluation and a stop, so their order matters.
class DebuggerCommandsTest : public DebuggerTest {
protected:
    // The key is set last, so a repoPath already among the arguments is overwritten.
    Json with_repo(Json args) {
        args["repoPath"] = path_;
        return args;
    }
};

TEST_F(DebuggerCommandsTest, ArgumentsAreRefusedBeforeAnyBodyRuns) {
    // The line is the string "3", not the number 3, and is not converted.
    EXPECT_TRUE(failure("ide_debugger_toggle_breakpoint", with_repo({{"relPath", "a.py"}, {"line", "3"}}))
                    .starts_with("invalid args `line` for command `ide_debugger_toggle_breakpoint`"));
    EXPECT_TRUE(failure("ide_debugger_start", with_repo(Json::object()))
                    .starts_with("invalid args `configId` for command `ide_debugger_start`"));
    // The type is right here, but a relative path is refused at the same stage as a wrong type.
    EXPECT_TRUE(failure("ide_debugger_state", {{"repoPath", "relative/repo"}})
                    .starts_with("invalid args `repoPath` for command `ide_debugger_state`"));
    // sessionId is missing as well, yet the error names only the required expression.
    EXPECT_TRUE(failure("ide_debugger_evaluate", Json::object())
                    .starts_with("invalid args `expression` for command `ide_debugger_evaluate`"));
    // The optional ones may be missing: the bodies answer in their own words.
    EXPECT_EQ(failure("ide_debugger_evaluate", {{"expression", "x"}}), "invalid argument: session_id is required");
    EXPECT_EQ(failure("ide_debugger_control", with_repo({{"action", "continue"}})),
              "invalid argument: no active debug session");
    // A null sessionId counts as absent, and the missing session is reported before the unknown
    // action is.
    EXPECT_EQ(failure("ide_debugger_control", with_repo({{"action", "nonsense"}, {"sessionId", nullptr}})),
              "invalid argument: no active debug session");
}

TEST_F(DebuggerCommandsTest, ResultsKeepTheirKeysAndTheToggleAnswersTheWholeList) {
    trust();
    write("main.py", "x = 1\n");
    write("lib/util.py", "y = 2\n");
    result("ide_debugger_toggle_breakpoint", with_repo({{"relPath", "main.py"}, {"line", 1}}));
    // The answer holds both breakpoints, and the one added second comes first, so callers must not
    // take the list to be in order of insertion.
    Ordered list = result("ide_debugger_toggle_breakpoint",
                          with_repo({{"relPath", "lib/util.py"}, {"line", 1}, {"column", 3}, {"enabled", false}}));
    ASSERT_EQ(list.size(), 2u);
    // Comparing vectors checks the order of the keys as well as their presence.
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"id", "repo_path", "rel_path", "abs_path", "line", "column",
                                                          "condition", "hit_condition", "log_message", "enabled",
                                                          "verified", "message"}));
    EXPECT_EQ(list[0]["rel_path"], "lib/util.py");
    EXPECT_EQ(list[0]["column"], 3);
    Ordered state = result("ide_debugger_state", with_repo(Json::object()));
    EXPECT_EQ(state["breakpoints"].size(), 2u);
    EXPECT_TRUE(state["sessions"].empty());
    EXPECT_TRUE(state["active_session_id"].is_null());

    // The adapter must be in place before the start; this call also writes the index.js that is
    // launched.
    fake_node_adapter();
    Ordered session = result("ide_debugger_start", with_repo({{"configId", "node:launch-file"}, {"relPath", "index.js"},
                                                              {"extraArguments", nullptr}}));
    EXPECT_EQ(keys_of(session), (std::vector<std::string>{"id", "repo_path", "adapter_id", "adapter_label", "config_id",
                                                          "label", "status", "pid", "started_at", "last_activity_at",
                                                          "idle_ms", "event_count", "last_error"}));
    // The session id alone is enough here, without a repository path.
    Ordered evaluated = result("ide_debugger_evaluate", {{"sessionId", session["id"]}, {"expression", "x"}});
    EXPECT_EQ(evaluated["result"], "42");
    // With no sessionId, the stop falls on the repository's active session.
    Ordered stopped = result("ide_debugger_control", with_repo({{"action", "stop"}}));
    EXPECT_EQ(keys_of(stopped), (std::vector<std::string>{"message", "session", "status"}));
}

}  // namespace
}  // namespace qm::test
