#pragma once
// The local Codex agent's commands: its status, a connection test through the completion path,
// the official sign-in, and its settings.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// No arguments: the LocalCliStatus of the agent.
ipc::Answer codex_local_status(ipc::Call& call);
// No arguments: the CodexLocalTestResult of a test request with the stored settings.
ipc::Answer codex_local_test(ipc::Call& call);
// No arguments: starts the agent's own sign-in; the LocalCliConnectResult.
ipc::Answer codex_local_connect(ipc::Call& call);
// No arguments: the stored CodexLocalSettings.
ipc::Answer codex_local_settings_get(ipc::Call& call);
// `settings`: CodexLocalSettings; stored when every field holds an allowed value, and answered
// as received.
ipc::Answer codex_local_settings_set(ipc::Call& call);

}  // namespace qm::commands_ai
