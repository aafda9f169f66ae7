#pragma once
// Small application-service commands: facts about this build and the updater trace.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands_services {

// "direct": this build is always installed directly, never through a store.
ipc::Answer distribution_channel(ipc::Call& call);
// Reads the optional `version` and does nothing else on this platform; null.
ipc::Answer prepare_windows_update_relaunch(ipc::Call& call);
// Hands the required `message` to the updater trace log; null.
ipc::Answer updater_trace(ipc::Call& call);

}  // namespace qm::commands_services
