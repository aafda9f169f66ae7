#pragma once
// Slack: send a message, tell which credentials are stored, store and remove each.
#include "core/call/wrapper.hpp"

namespace qm::commands_integrations {

// `message`: SlackMessage. SlackSendResult.
ipc::Answer slack_send(ipc::Call& call);
// SlackStatus.
ipc::Answer slack_status(ipc::Call& call);
// `url`: text. null.
ipc::Answer slack_store_webhook(ipc::Call& call);
// `token`: text. null.
ipc::Answer slack_store_bot_token(ipc::Call& call);
// null.
ipc::Answer slack_remove_webhook(ipc::Call& call);
ipc::Answer slack_remove_bot_token(ipc::Call& call);

}  // namespace qm::commands_integrations
