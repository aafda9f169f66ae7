#pragma once
// The add-on commands that run a repository's test runner for an add-on and stop it.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

// `addonId`, `commandId`, `repositoryPath`, `profile` ("phpunit", "pest", "vitest",
// "playwright", "cargoTest") and `selection` ({"kind": "All"}, {"kind": "Failed", "names": [...]}
// or {"kind": "File", "path": "..."}); answers the runner's output text.
call::Answer addon_registry_run_task(call::Call& call);

// `addonId`, `commandId`: true when a running task of that add-on and command was asked to stop,
// false when none was running.
call::Answer addon_registry_cancel_task(call::Call& call);

}  // namespace qm::addons::commands
