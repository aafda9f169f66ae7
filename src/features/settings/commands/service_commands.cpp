#include "features/settings/commands/service_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/config/paths.hpp"

namespace qm::settings::commands {

call::Answer distribution_channel(call::Call&) { return "direct"; }

call::Answer prepare_windows_update_relaunch(call::Call& call) {
    // Read so that an ill-typed value still fails the call; there is nothing to relaunch here.
    (void)call::Args(call).opt<std::string>("version");
    return nullptr;
}

call::Answer updater_trace(call::Call& call) {
    auto message = call::Args(call).req<std::string>("message");
    state::updater_trace_log(message);
    return nullptr;
}

}  // namespace qm::settings::commands
