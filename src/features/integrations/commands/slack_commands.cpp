/*
 * Passes Slack commands on to the messaging and credential functions. Sending and status answer
 * with a record; storing and removing answer null, so a credential is not sent back. Exceptions
 * pass through uncaught.
 */
#include "features/integrations/commands/slack_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/integrations/slack/slack_credentials.hpp"
#include "features/integrations/slack/slack_messaging.hpp"

namespace qm::integrations::commands {

call::Answer slack_send(call::Call& call) {
    const auto message = call::Args(call).req<integrations::SlackMessage>("message");
    return call::record_answer(integrations::slack_send(message));
}

// The qualifier is needed, as the bare name would find this command.
call::Answer slack_status(call::Call&) { return call::record_answer(integrations::slack_status()); }

call::Answer slack_store_webhook(call::Call& call) {
    integrations::validate_slack_webhook_url(call::Args(call).req<std::string>("url"));
    // Reached only when the call above returns, so null means that it did not throw.
    return nullptr;
}

call::Answer slack_store_bot_token(call::Call& call) {
    integrations::validate_slack_bot_token(call::Args(call).req<std::string>("token"));
    return nullptr;
}

call::Answer slack_remove_webhook(call::Call&) {
    integrations::slack_remove_webhook();
    return nullptr;
}

call::Answer slack_remove_bot_token(call::Call&) {
    integrations::slack_remove_bot_token();
    return nullptr;
}

}  // namespace qm::integrations::commands
