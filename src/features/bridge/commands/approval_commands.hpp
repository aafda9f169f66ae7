#pragma once
// The window's side of the bridge's destructive-request approval: the user's grant for the
// pending request, and the bridge's security status.
#include "core/call/wrapper.hpp"

namespace qm::bridge::commands {

// `confirmed` (boolean) and `actionId` (the pending request's id): issues the single-use approval
// bound to that request; the new McpSecurityStatus.
call::Answer mcp_destructive_approval_grant(call::Call& call);
// No arguments; McpSecurityStatus.
call::Answer mcp_security_status(call::Call& call);

}  // namespace qm::bridge::commands
