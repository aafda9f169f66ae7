#pragma once
// The routes that tell a client which forge serves a repository or a host, and which forge hosts
// and Git credential user names the program knows; no reply carries a token or a password.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply forge_for_repo_route(RouteCall& call, PathBody& body);               // {"forge", "ok"}
// {"kind", "ok"}; a host that is not host[:port] is refused (400) and nothing is sent.
BridgeReply forge_kind_detect_route(RouteCall& call, ForgeKindDetectBody& body);
BridgeReply forge_hosts_list_route(RouteCall& call);                             // {"hosts", "ok"}
BridgeReply git_creds_list_route(RouteCall& call);                               // {"credentials", "ok"}

}  // namespace qm::bridge
