#pragma once
// Settings commands: autostart and the program's settings file.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::settings::commands {

// Autostart entries work on every desktop this build runs on: always true.
call::Answer autostart_supported(call::Call& call);

}  // namespace qm::settings::commands
