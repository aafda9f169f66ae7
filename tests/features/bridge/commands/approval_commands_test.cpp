// The approval commands as the window calls them, through the dispatcher. A dispatcher without
// the window shell has no bridge state: what it answers is what a bridge that never started
// answers.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

TEST(ApprovalCommands, StatusAndGrantOfABridgeThatNeverStarted) {
    TempEnv env;
    auto status = result("mcp_security_status", call::Json::object());
    // Where each token would be kept is known before any was issued; the address is not.
    ASSERT_EQ(status["tokens"].size(), 3u) << status.dump();
    EXPECT_EQ(status["tokens"][0]["vault_item"], "mcp-session-read");
    status.erase("tokens");
    EXPECT_EQ(status.dump(),
              R"({"authenticated":false,"browser_access":false,"generation":0,"approval_expires_at":null,"pending_action":null,)"
              R"("smoke_mode":false,"address":null})");

    EXPECT_EQ(failure("mcp_destructive_approval_grant", {{"confirmed", false}, {"actionId", "a1"}}),
              "invalid argument: Sensitive MCP approval requires an explicit user confirmation.");
    EXPECT_EQ(failure("mcp_destructive_approval_grant", {{"confirmed", true}, {"actionId", "a1"}}),
              "invalid argument: The MCP bridge is not running, so there is no MCP action to approve.");
    // Both arguments are required and typed; the body does not run without them.
    for (const call::Json& args : {call::Json{{"actionId", "a1"}}, call::Json{{"confirmed", "yes"}, {"actionId", "a1"}},
                                  call::Json{{"confirmed", true}}}) {
        const std::string text = failure("mcp_destructive_approval_grant", args);
        EXPECT_TRUE(text.starts_with("invalid args `")) << args.dump() << ": " << text;
    }
}

}  // namespace
}  // namespace qm::test
