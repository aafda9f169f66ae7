#pragma once
// Small application-service commands: facts about this build and the updater trace.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::settings::commands {

// "direct": this build is always installed directly, never through a store.
call::Answer distribution_channel(call::Call& call);
// Reads the optional `version` and does nothing else on this platform; null.
call::Answer prepare_windows_update_relaunch(call::Call& call);
// Hands the required `message` to the updater trace log; null.
call::Answer updater_trace(call::Call& call);

}  // namespace qm::settings::commands
