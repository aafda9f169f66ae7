#pragma once
// The routes that save, pop, drop and apply stashes and turn a stash into a branch, through the
// stash engine the window's Stashes tab uses. Each is counted under its own tool name and
// recorded in the operation log and the audit ring; a failure of the work answers 500.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply stash_push_route(RouteCall& call, StashPushBody& body);    // {"ok"}
BridgeReply stash_pop_route(RouteCall& call, StashIndexBody& body);    // {"ok"}
BridgeReply stash_drop_route(RouteCall& call, StashIndexBody& body);   // {"ok"}
BridgeReply stash_apply_route(RouteCall& call, StashApplyBody& body);  // {"ok"}
// {"branch": as sent, "ok"}. A blank branch, one starting with "-" or one git's reference rules
// refuse answers 400 before the rate check: nothing is counted or recorded.
BridgeReply stash_to_branch_route(RouteCall& call, StashToBranchBody& body);

}  // namespace qm::bridge
