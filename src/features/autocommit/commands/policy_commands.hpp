#pragma once
// The auto-commit commands of the settings panel.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::autocommit::commands {

// `repo` (string), `policy` (AutoCommitPolicy, JSON form): saves the repository's policy file
// (features/autocommit/policy.hpp) and answers null.
call::Answer autocommit_policy_save(call::Call& call);

}  // namespace qm::autocommit::commands
