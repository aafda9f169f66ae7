#pragma once
// The routes that show a client the user's security set-up and how AI requests are routed: the
// SSH keys, the policy set, the days of the audit trail, the routing rules, which provider a
// request would use, and whether a local LM Studio server answers. All only read.
#include "features/ai/routing_request_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply security_ssh_route(RouteCall& call);          // the SshKeyInfo records, whole
BridgeReply security_policy_route(RouteCall& call);       // the PolicySet, whole
BridgeReply security_audit_dates_route(RouteCall& call);  // the days, newest first
BridgeReply ai_routing_get_route(RouteCall& call);        // {"ok", "routing"}
// {"ok", "resolved"}; an unknown provider is refused (400) with the error's whole text.
BridgeReply ai_routing_resolve_route(RouteCall& call, ai::AiRoutingResolveRequest& body);
BridgeReply ai_lmstudio_detect_route(RouteCall& call);    // {"detected", "ok"}

}  // namespace qm::bridge
