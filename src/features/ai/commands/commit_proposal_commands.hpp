#pragma once
// The commit box's proposals: unstaged changes grouped into topics to stage one at a time, the
// staged changes split into several commits, and alternative messages in three tones.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `req`: AiCommitSmartStageReq; the SmartStagePlan.
call::Answer ai_commit_smart_stage(call::Call& call);
// `req`: AiCommitSplitReq; the CommitSplitPlan.
call::Answer ai_commit_split(call::Call& call);
// `req`: AiCommitVariantsReq; the CommitVariantSet.
call::Answer ai_commit_variants(call::Call& call);

}  // namespace qm::ai::commands
