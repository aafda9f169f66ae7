#pragma once
// The local Codex agent's commands: its status, a connection test through the completion path,
// the official sign-in, and its settings.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// No arguments: the LocalCliStatus of the agent.
call::Answer codex_local_status(call::Call& call);
// No arguments: the CodexLocalTestResult of a test request with the stored settings.
call::Answer codex_local_test(call::Call& call);
// No arguments: starts the agent's own sign-in; the LocalCliConnectResult.
call::Answer codex_local_connect(call::Call& call);
// No arguments: the stored CodexLocalSettings.
call::Answer codex_local_settings_get(call::Call& call);
// `settings`: CodexLocalSettings; stored when every field holds an allowed value, and answered
// as received.
call::Answer codex_local_settings_set(call::Call& call);

}  // namespace qm::ai::commands
