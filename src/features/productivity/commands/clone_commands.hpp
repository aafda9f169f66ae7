#pragma once
// Cloning many repositories into one root folder at once.
#include "core/call/wrapper.hpp"

namespace qm::productivity::commands {

// Argument `req` (MultiCloneReq); answers the MultiCloneSummary. The clones run on threads of
// their own, at most the request's parallelism (1 to 8) at a time.
call::Answer multi_clone(call::Call& call);

}  // namespace qm::productivity::commands
