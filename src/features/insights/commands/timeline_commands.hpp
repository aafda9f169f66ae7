#pragma once
// The commit timeline view: a repository's recent commits in calendar buckets.
#include "core/call/wrapper.hpp"

namespace qm::insights::commands {

// `path`, `granularity` (optional, "week"), `limit` (optional, 5000; at most 100,000 are read):
// the CommitTimeline.
call::Answer viz_commit_timeline(call::Call& call);

}  // namespace qm::insights::commands
