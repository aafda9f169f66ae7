#pragma once
// The routes that propose commit messages from a repository's staged changes, through the AI
// features the window's commit box uses: a whole message, three messages in different tones, and
// one subject line continuing what was typed. They propose text only and change nothing; each
// call is counted and audited under its tool name, never put in the operation log.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::mcp_bridge {

// {"ok", "result": CommitSuggestion}. A blank provider answers 400 "provider is empty",
// uncounted; a failure answers {"error", "feature", "ok"} (400 for the client's mistakes).
BridgeReply ai_commit_generate_route(RouteCall& call, AiCommitGenerateBody& body);
BridgeReply ai_commit_variants_route(RouteCall& call, AiCommitVariantsBody& body);  // result: CommitVariantSet
BridgeReply ai_commit_inline_route(RouteCall& call, AiCommitInlineBody& body);      // result: CommitInlineSuggestion

}  // namespace qm::mcp_bridge
