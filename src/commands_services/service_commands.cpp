#include "commands_services/service_commands.hpp"

#include <array>

#include "state/paths.hpp"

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

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"distribution_channel", &ipc::wrap<distribution_channel>},
    ipc::CommandBinding{"prepare_windows_update_relaunch", &ipc::wrap<prepare_windows_update_relaunch>},
    ipc::CommandBinding{"updater_trace", &ipc::wrap<updater_trace>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_services
