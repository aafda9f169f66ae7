#pragma once
// A commit message for the staged changes, written by the model: from the staged diff alone, or
// with an issue's text as context.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: AiCommitGenerateReq; the CommitSuggestion.
call::Answer ai_commit_generate(call::Call& call);
// `req`: AiCommitFromIssueReq; the CommitSuggestion. A blank title and description fail first.
call::Answer ai_commit_from_issue(call::Call& call);

}  // namespace qm::ai::commands
