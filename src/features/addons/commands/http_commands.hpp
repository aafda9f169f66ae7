#pragma once
// The HTTP workbench's commands: the environments and their secrets, and sending one request of
// a command's request source. Every one names the add-on and the command of it on whose behalf
// the workbench acts. No reply carries a secret value.
#include "core/call/wrapper.hpp"

namespace qm::addons::commands {

// `addonId`, `commandId`: the add-on's environments, by name, each secret with whether it is set.
call::Answer addon_http_environment_list(call::Call& call);
// `addonId`, `commandId`, `input` ({name, variables, secretNames}): the saved environment.
call::Answer addon_http_environment_save(call::Call& call);
// `addonId`, `commandId`, `environmentName`: null.
call::Answer addon_http_environment_delete(call::Call& call);
// `addonId`, `commandId`, `environmentName`, `secretName`, `value`: null.
call::Answer addon_http_secret_set(call::Call& call);
// `addonId`, `commandId`, `environmentName`, `secretName`: null.
call::Answer addon_http_secret_remove(call::Call& call);
// `addonId`, `commandId`, `arguments` (the command's named values, among them the request source
// "bundle"), `repositoryPath` (optional), `run` ({requestName, environmentName}): the host sends
// the request, keeps the exchange in the command's history and runs the command with a summary of
// it; the reply is the command's output {"values": [...], "message": ...}.
call::Answer addon_http_execute(call::Call& call);

}  // namespace qm::addons::commands
