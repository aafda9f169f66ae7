#include "features/settings/commands/settings_commands.hpp"

#include <array>

#include "features/settings/commands/config_commands.hpp"

namespace qm::commands_settings {

ipc::Answer autostart_supported(ipc::Call&) { return true; }

}  // namespace qm::commands_settings
