#pragma once
// The pull-request drafts: description, title, test plan, self-review and merge risk, each from
// the change between a base and a source ref (or the uncommitted work without a base).
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `input`: PrInput. PrDescription.
call::Answer ai_pr_description(call::Call& call);
// `input`: PrInput. PrTitle.
call::Answer ai_pr_title(call::Call& call);
// `input`: PrInput. PrTestPlan.
call::Answer ai_pr_test_plan(call::Call& call);
// `input`: PrInput. PrSelfReview.
call::Answer ai_pr_self_review(call::Call& call);
// `input`: PrInput. PrRiskScore.
call::Answer ai_pr_risk_score(call::Call& call);

}  // namespace qm::ai::commands
