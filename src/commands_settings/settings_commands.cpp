#include "commands_settings/settings_commands.hpp"

#include <array>

namespace qm::commands_settings {

ipc::Answer autostart_supported(ipc::Call&) { return true; }

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"autostart_supported", &ipc::wrap<autostart_supported>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_settings
