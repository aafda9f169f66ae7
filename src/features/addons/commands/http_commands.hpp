#pragma once
// The HTTP workbench's commands: the environments and their secrets, and sending one request of
// a command's request source. Every one names the add-on and the command of it on whose behalf
// the workbench acts. No reply carries a secret value.
#include "core/call/wrapper.hpp"

namespace qm::commands_addons {

// `addonId`, `commandId`: the add-on's environments, by name, each secret with whether it is set.
ipc::Answer addon_http_environment_list(ipc::Call& call);
// `addonId`, `commandId`, `input` ({name, variables, secretNames}): the saved environment.
ipc::Answer addon_http_environment_save(ipc::Call& call);
// `addonId`, `commandId`, `environmentName`: null.
ipc::Answer addon_http_environment_delete(ipc::Call& call);
// `addonId`, `commandId`, `environmentName`, `secretName`, `value`: null.
ipc::Answer addon_http_secret_set(ipc::Call& call);
// `addonId`, `commandId`, `environmentName`, `secretName`: null.
ipc::Answer addon_http_secret_remove(ipc::Call& call);
// `addonId`, `commandId`, `arguments` (the command's named values, among them the request source
// "bundle"), `repositoryPath` (optional), `run` ({requestName, environmentName}): the host sends
// the request, keeps the exchange in the command's history and runs the command with a summary of
// it; the reply is the command's output {"values": [...], "message": ...}.
ipc::Answer addon_http_execute(ipc::Call& call);

}  // namespace qm::commands_addons
