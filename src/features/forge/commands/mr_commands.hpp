#pragma once
// Merge requests of a repository's forge: list, create, merge, comments, approvals, pipeline.
// Each command resolves the forge and token of the repository's origin, then talks to the forge.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `path`: array of MergeRequest (the first 50 open ones).
call::Answer list_mrs(call::Call& call);
// `path`, `sourceBranch`, `targetBranch`, `title`, `description`, `draft`: the created MergeRequest.
call::Answer create_mr(call::Call& call);
// `path`, `number`, `method` ("merge", "squash", "rebase"), `deleteSource`: the merged request's
// web address, or "".
call::Answer merge_mr(call::Call& call);
// `path`, `number`: array of MrComment.
call::Answer list_mr_comments(call::Call& call);
// `path`, `number`, `body`: the created MrComment.
call::Answer post_mr_comment(call::Call& call);
// `path`, `number`: MrApprovals.
call::Answer mr_approvals(call::Call& call);
// `path`, `number`: null once approved.
call::Answer mr_approve(call::Call& call);
// `path`, `number`: MrPipeline.
call::Answer mr_pipeline(call::Call& call);

}  // namespace qm::forge::commands
