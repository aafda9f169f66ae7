#pragma once
// The commit box's helpers on existing and half-written messages: new messages proposed for one
// or many existing commits, a message scored against the commit style, and subject lines
// suggested while the user types.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: AiCommitRewordReq; the RewordProposal for its one commit.
ipc::Answer ai_commit_reword(ipc::Call& call);
// `req`: AiCommitBulkRewordReq; the BulkRewordProposals (1 to 50 revisions).
ipc::Answer ai_commit_bulk_reword(ipc::Call& call);
// `req`: AiCommitLintReq; the CommitLintScore.
ipc::Answer ai_commit_lint(ipc::Call& call);
// `req`: AiCommitInlineReq; the CommitInlineSuggestion.
ipc::Answer ai_commit_inline(ipc::Call& call);
// `req`: InlineCommitReq; one InlineCompletion.
ipc::Answer ai_commit_inline_complete(ipc::Call& call);
// `req`: InlineCompletionsReq; the InlineCompletions (distinct suggestions and the partial).
ipc::Answer ai_commit_inline_completions(ipc::Call& call);

}  // namespace qm::commands_ai
