/*
 * Checks the form of a Slack credential and then stores it, although the function names speak only
 * of validating. Both checks throw before their vault_set is reached, so a refused value leaves
 * the stored one as it was.
 */
#include "features/integrations/slack/slack_credentials.hpp"

#include <fmt/format.h>

#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::integrations {

void validate_slack_webhook_url(std::string_view url) {
    const std::string_view trimmed = utf8::trim_white_space(url);
    if (trimmed.empty()) throw AppError::invalid("slack webhook url is empty");
    // The prefix ends in a slash, so the host has to match in full; a longer host that merely
    // begins the same way is refused.
    if (!trimmed.starts_with(kSlackWebhookPrefix))
        throw AppError::invalid("slack webhook url must start with https and then hooks.slack.com/");
    credentials::vault_set(kSlackWebhookItem, std::nullopt, trimmed);
}

void validate_slack_bot_token(std::string_view token) {
    const std::string_view trimmed = utf8::trim_white_space(token);
    if (trimmed.empty()) throw AppError::invalid("slack bot token is empty");
    if (!trimmed.starts_with(kSlackBotTokenPrefix) && !trimmed.starts_with(kSlackUserTokenPrefix))
        throw AppError::invalid(
            fmt::format("slack bot token must start with {} or {}", kSlackBotTokenPrefix, kSlackUserTokenPrefix));
    credentials::vault_set(kSlackBotItem, std::nullopt, trimmed);
}

ServiceClient slack_http_client() { return {"slack", kSlackTimeout}; }

}  // namespace qm::integrations
