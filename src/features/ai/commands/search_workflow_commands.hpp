#pragma once
// Questions across and about the user's repositories, branch names for a work item, and the
// weekly summary of their commits, the end-of-day digest and the standup note; the index by
// meaning of one repository.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: AiSearchNlReq. The AiSearchNlResult: literal hits across the configured repositories,
// reranked by the model's citations when a provider is named.
call::Answer ai_search_nl(call::Call& call);
// `req`: AiQnaReq. The CitedAnswer about that one repository.
call::Answer ai_qna(call::Call& call);
// `req`: AiBranchNameReq. The BranchNameSuggestions.
call::Answer ai_branch_name(call::Call& call);
// `req`: AiWeeklyReq. The WeeklySummary of the last seven days.
call::Answer ai_weekly_summary(call::Call& call);
// `req`: AiSemanticRefreshReq. The SemanticIndexStatus of the index built anew.
call::Answer ai_semantic_refresh(call::Call& call);
// `req`: AiSemanticSearchReq. The CodeCitations of the index nearest in meaning to the query,
// best first; no provider is called and the index is not built.
call::Answer ai_semantic_search(call::Call& call);
// `req`: AiEodReq. The EodDigest of the tracked repositories' last 24 hours.
call::Answer ai_eod_digest(call::Call& call);
// `req`: AiStandupReq. The StandupDraft of the last 36 hours.
call::Answer ai_standup_generate(call::Call& call);

}  // namespace qm::ai::commands
