#pragma once
// The bridge's status and identity routes, all GET and read-only (neither rate-limited nor
// recorded): whether the bridge is up and which program answers (/health), proof that the server
// holds the read capability the client was given (/identity), what the window shows (/state),
// the recent operations (/log), the tracked repositories with their status (/repos) and the
// recent bridge calls (/audit/recent).
#include <string_view>

#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// The label the identity proof is keyed over, before the nonce; clients use the same.
inline constexpr std::string_view kIdentityProofLabel = "qvx-mcp-identity-proof-v01:";
// The most entries GET /log answers (the newest).
inline constexpr std::size_t kLogRouteEntries = 100;

// McpBridgeInfo, written whole.
BridgeReply health_route(RouteCall& call);

// 200 {"proof": HMAC-SHA256 keyed with the read token over the label and the nonce, as 64
// lower-case hex digits}; 400 {"error": "the nonce must be 32 to 128 letters or digits"} for a
// nonce of another length or with another character.
BridgeReply identity_route(RouteCall& call, IdentityQuery& query);

// The proof a client expects for `nonce` under `read_token`.
std::string identity_proof(std::string_view read_token, std::string_view nonce);

// The view state the window last published (every member null before), written whole.
BridgeReply state_route(RouteCall& call);

// The newest kLogRouteEntries entries of the operation log, newest first, each written whole.
BridgeReply log_route(RouteCall& call);

// {"repos": the status of every tracked repository, in discovery order}; one whose status
// cannot be read is left out. 500 "config load failed" when config.toml cannot be read.
BridgeReply repos_route(RouteCall& call);

// {"count", "entries" (the audit ring, newest first), "ok": true}.
BridgeReply audit_recent_route(RouteCall& call);

}  // namespace qm::bridge
