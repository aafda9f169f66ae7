#pragma once
// The amend command: replaces the last commit by one with a new message, taking in whatever is
// staged, as Git's own amend does.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commit_amend {

// `path` (string), `message` (string); answers the new HEAD commit's id as a JSON string.
call::Answer repo_commit_amend(call::Call& call);

}  // namespace qm::commit_amend
