#pragma once
// Settings commands: autostart and the program's settings file.
#include <span>

#include "ipc/wrapper.hpp"

namespace qm::commands_settings {

// Autostart entries work on every desktop this build runs on: always true.
ipc::Answer autostart_supported(ipc::Call& call);

// This module's commands bound to their wrappers.
std::span<const ipc::CommandBinding> bindings();

}  // namespace qm::commands_settings
