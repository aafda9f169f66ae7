#include "features/integrations/commands/slack_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/integrations/slack/slack_credentials.hpp"
#include "features/integrations/slack/slack_messaging.hpp"

namespace qm::commands_integrations {

ipc::Answer slack_send(ipc::Call& call) {
    const auto message = ipc::Args(call).req<integrations::SlackMessage>("message");
    return ipc::record_answer(integrations::slack_send(message));
}

ipc::Answer slack_status(ipc::Call&) { return ipc::record_answer(integrations::slack_status()); }

ipc::Answer slack_store_webhook(ipc::Call& call) {
    integrations::validate_slack_webhook_url(ipc::Args(call).req<std::string>("url"));
    return nullptr;
}

ipc::Answer slack_store_bot_token(ipc::Call& call) {
    integrations::validate_slack_bot_token(ipc::Args(call).req<std::string>("token"));
    return nullptr;
}

ipc::Answer slack_remove_webhook(ipc::Call&) {
    integrations::slack_remove_webhook();
    return nullptr;
}

ipc::Answer slack_remove_bot_token(ipc::Call&) {
    integrations::slack_remove_bot_token();
    return nullptr;
}

}  // namespace qm::commands_integrations
