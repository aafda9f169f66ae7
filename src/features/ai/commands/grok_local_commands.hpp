#pragma once
// The local Grok agent's commands: its status, a connection test through the completion path,
// the official sign-in, and its settings.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// No arguments: the LocalCliStatus of the agent.
call::Answer grok_local_status(call::Call& call);
// No arguments: the LocalCliTestResult of a test request with the stored model.
call::Answer grok_local_test(call::Call& call);
// No arguments: starts the agent's own sign-in; the LocalCliConnectResult.
call::Answer grok_local_connect(call::Call& call);
// No arguments: the stored GrokLocalSettings.
call::Answer grok_local_settings_get(call::Call& call);
// `settings`: GrokLocalSettings; stored when its model is one of the Grok models, and answered
// as received.
call::Answer grok_local_settings_set(call::Call& call);

}  // namespace qm::ai::commands
