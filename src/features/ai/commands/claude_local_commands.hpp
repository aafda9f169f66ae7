#pragma once
// The local Claude agent's commands: its status, a connection test through the completion path,
// the official sign-in, and its settings.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// No arguments: the LocalCliStatus of the agent.
ipc::Answer claude_local_status(ipc::Call& call);
// No arguments: the LocalCliTestResult of a test request with the stored model.
ipc::Answer claude_local_test(ipc::Call& call);
// No arguments: starts the agent's own sign-in; the LocalCliConnectResult.
ipc::Answer claude_local_connect(ipc::Call& call);
// No arguments: the stored ClaudeLocalSettings.
ipc::Answer claude_local_settings_get(ipc::Call& call);
// `settings`: ClaudeLocalSettings; stored when its model is one of the Claude models, and
// answered as received.
ipc::Answer claude_local_settings_set(ipc::Call& call);

}  // namespace qm::commands_ai
