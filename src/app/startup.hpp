#pragma once
// The part of start-up that both the window and the headless driver run: the bridge state,
// the add-on host and the foundation steps of the feature areas, registered as managed state.
#include "core/call/call.hpp"

namespace qm::app {

// Creates McpStateInner and McpAccessState, the ExtensionHost (its failure is fatal:
// "extension host initialization failed"), then runs the seven foundation steps, logging a
// warning for each that fails. Registers the three states in `managed`, in that order.
void start_core(ipc::ManagedState& managed);

}  // namespace qm::app
