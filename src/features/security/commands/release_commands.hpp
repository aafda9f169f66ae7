#pragma once
// The release cut and the commit timeline of the Security panel.
#include "core/call/wrapper.hpp"

namespace qm::commands_security_release {

// `req` (CutReleaseReq): the ReleaseCutResult; "autocommit::release_cut" is emitted on success.
ipc::Answer autocommit_release_cut(ipc::Call& call);
// `path`, `granularity` (optional, "week"), `limit` (optional, 5000; at most 100,000 are read):
// the CommitTimeline.
ipc::Answer viz_commit_timeline(ipc::Call& call);

}  // namespace qm::commands_security_release
