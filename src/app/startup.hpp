#pragma once
// The part of start-up that both the window and the headless driver run: the bridge state,
// the add-on host and the foundation steps of the feature areas, registered as managed state.
#include <optional>
#include <string_view>

#include "core/call/call.hpp"

namespace qm::app {

// Creates McpStateInner and McpAccessState, the ExtensionHost (its failure is fatal:
// "extension host initialization failed"), then runs the seven foundation steps, logging a
// warning for each that fails. Registers the three states in `managed`, in that order.
//
// With `only_for`, a process that answers that one command and ends: the steps whose state the
// command cannot reach (its feature's library does not link the step's module) are left out, the
// add-on host too when the command cannot reach it (it is then not registered), and so is the
// sweep of interrupted saves, which the next window does. A name that is no command runs none.
void start_core(call::ManagedState& managed, std::optional<std::string_view> only_for = std::nullopt);

}  // namespace qm::app
