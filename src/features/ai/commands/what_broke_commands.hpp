#pragma once
// What broke: a pasted failure read against the repository's recent commits, locally or with a
// model's walkthrough. The suggested commands are text for the user; nothing is run.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `repo`, `failureText`. The WhatBrokeReport of the local pass (no provider).
call::Answer ai_what_broke_paste(call::Call& call);
// `repo`, `failureText`, `provider`, `model` (optional). The WhatBrokeReport with the model's
// explanation and commands.
call::Answer ai_what_broke_paste_ai(call::Call& call);

}  // namespace qm::ai::commands
