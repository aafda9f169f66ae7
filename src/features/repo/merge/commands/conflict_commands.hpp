#pragma once
// The commands for a stopped merge, rebase, cherry-pick or revert: the conflicted files, the
// versions of one of them, and resolving it with a stored version or an edited text. Each runs
// one operation of git/conflicts.hpp as a blocking-pool job and adds no rules of its own.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo::commands {

// `path`: an array of ConflictFile in index order.
call::Answer conflict_files(call::Call& call);
// `path`, `file`: a ConflictVersions.
call::Answer conflict_versions(call::Call& call);
// `path`, `file`, `source` ("ours", "theirs" or "base"): null.
call::Answer conflict_resolve_with(call::Call& call);
// `path`, `file`, `content`: null.
call::Answer conflict_resolve_with_content(call::Call& call);

}  // namespace qm::repo::commands
