#include "features/settings/commands/service_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/config/paths.hpp"

namespace qm::commands_services {

ipc::Answer distribution_channel(ipc::Call&) { return "direct"; }

ipc::Answer prepare_windows_update_relaunch(ipc::Call& call) {
    // Read so that an ill-typed value still fails the call; there is nothing to relaunch here.
    (void)ipc::Args(call).opt<std::string>("version");
    return nullptr;
}

ipc::Answer updater_trace(ipc::Call& call) {
    auto message = ipc::Args(call).req<std::string>("message");
    state::updater_trace_log(message);
    return nullptr;
}

}  // namespace qm::commands_services
