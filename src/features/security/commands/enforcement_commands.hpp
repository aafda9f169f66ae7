#pragma once
// The team-enforcement commands of the front end: reading and saving the rules of
// "enforce.toml" and listing past refusals from the audit trail. Each runs as one blocking-pool job.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::security::commands {

// No arguments: the EnforceSet {"rules": [...]}.
call::Answer enforcement_policy_load(call::Call& call);
// `set` (EnforceSet): saves it; the saved EnforceSet.
call::Answer enforcement_policy_save(call::Call& call);
// `limit` (0 means 1): the newest audit entries of kind "enforce", newest first.
call::Answer enforcement_violation_list(call::Call& call);

}  // namespace qm::security::commands
