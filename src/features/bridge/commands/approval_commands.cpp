/*
 * Each command finds the access state shared with the bridge, passes it to the bridge's approval
 * functions and turns the status they return into the call's answer.
 */
#include "features/bridge/commands/approval_commands.hpp"

#include <shared_mutex>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/bridge/approval.hpp"

namespace qm::bridge::commands {
namespace {

// The access state the window shell manages; a driver without one sees a bridge that never ran.
std::shared_ptr<bridge::McpAccessState> access_state(call::Call& call) {
    if (call.app)
        if (auto access = call.app->state<bridge::McpAccessState>()) return access;
    return bridge::new_mcp_access_state();
}

}  // namespace

call::Answer mcp_destructive_approval_grant(call::Call& call) {
    call::Args a(call);
    const bool confirmed = a.req<bool>("confirmed");
    const auto action_id = a.req<std::string>("actionId");
    return call::record_answer(bridge::grant_destructive_approval(*access_state(call), confirmed, action_id));
}

call::Answer mcp_security_status(call::Call& call) {
    auto access = access_state(call);
    // The lock lasts until the answer is built, so rotate_mcp_capabilities, whose caller holds the
    // write lock, cannot swap tokens or generation halfway through the snapshot.
    std::shared_lock lock(access->lock);
    return call::record_answer(bridge::mcp_security_status_snapshot(*access));
}

}  // namespace qm::bridge::commands
