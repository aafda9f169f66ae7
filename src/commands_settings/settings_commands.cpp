/*
 * Binds the settings commands in one table, answering the autostart query itself and taking the
 * other handlers from the config commands.
 */
#include "commands_settings/settings_commands.hpp"

#include <array>

#include "commands_settings/config_commands.hpp"

namespace qm::commands_settings {

ipc::Answer autostart_supported(ipc::Call&) { return true; }

namespace {

// Each entry pairs the name a caller sends with its wrapped handler, so changing the text breaks
// callers even though the code still compiles.
constexpr std::array kBindings{
    ipc::CommandBinding{"autostart_supported", &ipc::wrap<autostart_supported>},
    ipc::CommandBinding{"load_config", &ipc::wrap<load_config>},
    ipc::CommandBinding{"save_config", &ipc::wrap<save_config>},
    ipc::CommandBinding{"config_path", &ipc::wrap<config_path>},
    ipc::CommandBinding{"dismiss_first_run", &ipc::wrap<dismiss_first_run>},
    ipc::CommandBinding{"add_path", &ipc::wrap<add_path>},
    ipc::CommandBinding{"remove_path", &ipc::wrap<remove_path>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_settings
