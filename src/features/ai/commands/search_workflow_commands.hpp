#pragma once
// Questions across and about the user's repositories, branch names for a work item, and the
// weekly summary of their commits, the end-of-day digest and the standup note; the index by
// meaning of one repository.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: AiSearchNlReq. The AiSearchNlResult: literal hits across the configured repositories,
// reranked by the model's citations when a provider is named.
ipc::Answer ai_search_nl(ipc::Call& call);
// `req`: AiQnaReq. The CitedAnswer about that one repository.
ipc::Answer ai_qna(ipc::Call& call);
// `req`: AiBranchNameReq. The BranchNameSuggestions.
ipc::Answer ai_branch_name(ipc::Call& call);
// `req`: AiWeeklyReq. The WeeklySummary of the last seven days.
ipc::Answer ai_weekly_summary(ipc::Call& call);
// `req`: AiSemanticRefreshReq. The SemanticIndexStatus of the index built anew.
ipc::Answer ai_semantic_refresh(ipc::Call& call);
// `req`: AiSemanticSearchReq. The CodeCitations of the index nearest in meaning to the query,
// best first; no provider is called and the index is not built.
ipc::Answer ai_semantic_search(ipc::Call& call);
// `req`: AiEodReq. The EodDigest of the tracked repositories' last 24 hours.
ipc::Answer ai_eod_digest(ipc::Call& call);
// `req`: AiStandupReq. The StandupDraft of the last 36 hours.
ipc::Answer ai_standup_generate(ipc::Call& call);

}  // namespace qm::commands_ai
