/*
 * Answers a constant true without reading the call, so no argument can fail it.
 */
#include "features/settings/commands/settings_commands.hpp"

#include <array>

#include "features/settings/commands/config_commands.hpp"

namespace qm::settings::commands {

call::Answer autostart_supported(call::Call&) { return true; }

}  // namespace qm::settings::commands
