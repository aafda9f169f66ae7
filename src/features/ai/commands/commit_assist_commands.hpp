#pragma once
// The commit box's helpers on existing and half-written messages: new messages proposed for one
// or many existing commits, a message scored against the commit style, and subject lines
// suggested while the user types.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: AiCommitRewordReq; the RewordProposal for its one commit.
call::Answer ai_commit_reword(call::Call& call);
// `req`: AiCommitBulkRewordReq; the BulkRewordProposals (1 to 50 revisions).
call::Answer ai_commit_bulk_reword(call::Call& call);
// `req`: AiCommitLintReq; the CommitLintScore.
call::Answer ai_commit_lint(call::Call& call);
// `req`: AiCommitInlineReq; the CommitInlineSuggestion.
call::Answer ai_commit_inline(call::Call& call);
// `req`: InlineCommitReq; one InlineCompletion.
call::Answer ai_commit_inline_complete(call::Call& call);
// `req`: InlineCompletionsReq; the InlineCompletions (distinct suggestions and the partial).
call::Answer ai_commit_inline_completions(call::Call& call);

}  // namespace qm::ai::commands
