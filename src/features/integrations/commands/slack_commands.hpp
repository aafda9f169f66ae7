#pragma once
// Slack: send a message, tell which credentials are stored, store and remove each.
#include "core/call/wrapper.hpp"

namespace qm::integrations::commands {

// `message`: SlackMessage. SlackSendResult.
call::Answer slack_send(call::Call& call);
// SlackStatus.
call::Answer slack_status(call::Call& call);
// `url`: text. null.
call::Answer slack_store_webhook(call::Call& call);
// `token`: text. null.
call::Answer slack_store_bot_token(call::Call& call);
// null.
call::Answer slack_remove_webhook(call::Call& call);
call::Answer slack_remove_bot_token(call::Call& call);

}  // namespace qm::integrations::commands
