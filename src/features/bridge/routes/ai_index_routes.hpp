#pragma once
// The repository's semantic index rebuilt for a client, as the window's Refresh index does: built
// on this machine from the repository's files, no AI provider called. No rate check; the outcome
// goes to the operation log and the audit ring as "ai_semantic_refresh".
#include "features/ai/assist_request_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// {"ok": true, "result": CacheMeta of the new index}; a repository that cannot be read 400 with
// its path alone.
BridgeReply ai_semantic_refresh_route(RouteCall& call, ai::AiSemanticRefreshReq& body);

}  // namespace qm::bridge
