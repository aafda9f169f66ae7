#pragma once
// The add-on command that runs a repository's test runner for an add-on.
#include "core/call/wrapper.hpp"

namespace qm::commands_addons {

// `addonId`, `commandId`, `repositoryPath`, `profile` ("phpunit", "pest", "vitest",
// "playwright", "cargoTest") and `selection` ({"kind": "All"}, {"kind": "Failed", "names": [...]}
// or {"kind": "File", "path": "..."}); answers the runner's output text.
ipc::Answer addon_registry_run_task(ipc::Call& call);

}  // namespace qm::commands_addons
