#pragma once
// The commit box's proposals: unstaged changes grouped into topics to stage one at a time, the
// staged changes split into several commits, and alternative messages in three tones.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `req`: AiCommitSmartStageReq; the SmartStagePlan.
ipc::Answer ai_commit_smart_stage(ipc::Call& call);
// `req`: AiCommitSplitReq; the CommitSplitPlan.
ipc::Answer ai_commit_split(ipc::Call& call);
// `req`: AiCommitVariantsReq; the CommitVariantSet.
ipc::Answer ai_commit_variants(ipc::Call& call);

}  // namespace qm::commands_ai
