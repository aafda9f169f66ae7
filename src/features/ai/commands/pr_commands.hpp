#pragma once
// The pull-request drafts: description, title, test plan, self-review and merge risk, each from
// the change between a base and a source ref (or the uncommitted work without a base).
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `input`: PrInput. PrDescription.
ipc::Answer ai_pr_description(ipc::Call& call);
// `input`: PrInput. PrTitle.
ipc::Answer ai_pr_title(ipc::Call& call);
// `input`: PrInput. PrTestPlan.
ipc::Answer ai_pr_test_plan(ipc::Call& call);
// `input`: PrInput. PrSelfReview.
ipc::Answer ai_pr_self_review(ipc::Call& call);
// `input`: PrInput. PrRiskScore.
ipc::Answer ai_pr_risk_score(ipc::Call& call);

}  // namespace qm::commands_ai
