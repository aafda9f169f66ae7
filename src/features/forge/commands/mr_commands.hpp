#pragma once
// Merge requests of a repository's forge: list, create, merge, comments, approvals, pipeline.
// Each command resolves the forge and token of the repository's origin, then talks to the forge.
#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// `path`: array of MergeRequest (the first 50 open ones).
ipc::Answer list_mrs(ipc::Call& call);
// `path`, `sourceBranch`, `targetBranch`, `title`, `description`, `draft`: the created MergeRequest.
ipc::Answer create_mr(ipc::Call& call);
// `path`, `number`, `method` ("merge", "squash", "rebase"), `deleteSource`: the merged request's
// web address, or "".
ipc::Answer merge_mr(ipc::Call& call);
// `path`, `number`: array of MrComment.
ipc::Answer list_mr_comments(ipc::Call& call);
// `path`, `number`, `body`: the created MrComment.
ipc::Answer post_mr_comment(ipc::Call& call);
// `path`, `number`: MrApprovals.
ipc::Answer mr_approvals(ipc::Call& call);
// `path`, `number`: null once approved.
ipc::Answer mr_approve(ipc::Call& call);
// `path`, `number`: MrPipeline.
ipc::Answer mr_pipeline(ipc::Call& call);

}  // namespace qm::commands_settings
