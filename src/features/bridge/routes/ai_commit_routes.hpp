#pragma once
// The routes that propose commit messages through the AI features the window's commit box and
// history use: a whole message, three messages in different tones, one subject line continuing
// what was typed, a message from an issue, new messages for existing commits, a split of the
// staged changes, topic groups of the unstaged ones and a score of a message. They propose text only and change nothing; each
// call is counted and audited under its tool name, never put in the operation log.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// {"ok", "result": CommitSuggestion}. A blank provider answers 400 "provider is empty",
// uncounted; a failure answers {"error", "feature", "ok"} (400 for the client's mistakes).
BridgeReply ai_commit_generate_route(RouteCall& call, AiCommitGenerateBody& body);
BridgeReply ai_commit_variants_route(RouteCall& call, AiCommitVariantsBody& body);  // result: CommitVariantSet
BridgeReply ai_commit_inline_route(RouteCall& call, AiCommitInlineBody& body);      // result: CommitInlineSuggestion

// A message for the staged changes with an issue as context (result: CommitSuggestion); both
// issue texts blank answers 400 "issue title and description are both empty", uncounted.
BridgeReply ai_commit_from_issue_route(RouteCall& call, AiCommitFromIssueBody& body);
// A new message proposed for one existing commit (result: CommitRewordProposal), or for up to 50
// one after another (result: BulkRewordProposals); nothing is amended. A blank `oid` or an empty
// `oids` answers 400, uncounted; 51 or more answer 400 with the feature before any provider is
// asked.
BridgeReply ai_commit_reword_route(RouteCall& call, AiCommitRewordBody& body);
BridgeReply ai_commit_bulk_reword_route(RouteCall& call, AiCommitBulkRewordBody& body);
// The staged changes proposed as atomic commits (result: CommitSplitPlan), the unstaged ones
// grouped by topic for staging (result: SmartStagePlan); neither stages anything.
BridgeReply ai_commit_split_route(RouteCall& call, AiCommitSplitBody& body);
BridgeReply ai_commit_smart_stage_route(RouteCall& call, AiCommitSmartStageBody& body);
// A message scored against the commit style (result: CommitLintScore). The repository is
// optional and only labels the request; a blank message answers 400 "message is empty".
BridgeReply ai_commit_lint_route(RouteCall& call, AiCommitLintBody& body);

}  // namespace qm::bridge
