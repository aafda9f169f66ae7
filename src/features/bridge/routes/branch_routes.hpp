#pragma once
// The routes that push, switch, create and reset branches, through the push library and the Git
// engine the window's Push button and branch menu use: every push is judged by the push gate
// from what git says it would write, and waits in the offline queue while offline mode is on.
// A blank branch name, or one git's reference rules refuse, answers 400 before the rate check.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// `git push [-u] origin <branch>`: the git reply. A blank branch, or one git's reference rules
// refuse (a refspec such as "+main" or "HEAD:main" among them), answers 400 before the rate
// check; one starting with "-" fails as the push library refuses it (500, audited).
BridgeReply branches_push_route(RouteCall& call, PushBranchBody& body);
// The current branch pushed, with its upstream set the first time: {"current_branch",
// "detection_reason", "exit_code", "ok", "protected_branch_detected", "stderr", "stdout"}.
BridgeReply smart_push_route(RouteCall& call, PathBody& body);

// {"branch": the local branch now checked out, "ok", "stashed": the stash holding edits that
// blocked the switch or null, "tracking": the remote-tracking branch a new branch follows or null}.
BridgeReply switch_branch_route(RouteCall& call, SwitchBranchBody& body);
BridgeReply create_branch_at_head_route(RouteCall& call, CreateBranchBody& body);  // {"branch", "ok"}
// The checked-out branch moved hard to origin's, only without uncommitted edits: {"branch", "ok"}.
BridgeReply reset_to_upstream_route(RouteCall& call, ResetToUpstreamBody& body);

}  // namespace qm::bridge
