#pragma once
// The work-in-progress markers of one repository before a release, and names for a stash of its
// changes.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `repo`: a repository folder. The ReleaseBlockersReport of its source files.
call::Answer ai_release_blockers(call::Call& call);
// `repo`. The StashNameCandidates for its changed files today (UTC).
call::Answer ai_stash_name(call::Call& call);

}  // namespace qm::ai::commands
