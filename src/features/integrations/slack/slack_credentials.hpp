#pragma once
// What every Slack command shares: the two credentials and their checks, and the client each
// send is made with. The webhook address and the bot token are secrets: they live only in the
// vault and appear in no message or log line.
#include <chrono>
#include <string_view>

#include "features/integrations/service_client.hpp"

namespace qm::integrations {

inline constexpr std::string_view kSlackWebhookItem = "slack-webhook";
inline constexpr std::string_view kSlackBotItem = "slack-bot";

// Slack's published formats: incoming webhooks live under this prefix, bot and user tokens
// begin with these.
inline constexpr std::string_view kSlackWebhookPrefix = "https://hooks.slack.com/";
inline constexpr std::string_view kSlackBotTokenPrefix = "xoxb-";
inline constexpr std::string_view kSlackUserTokenPrefix = "xoxp-";
// The Web API's origin; methods are paths under "/api/".
inline constexpr std::string_view kSlackApiOrigin = "https://slack.com";

inline constexpr std::chrono::seconds kSlackTimeout{15};

// Trims the address and stores it as "slack-webhook". Throws AppError Invalid "slack webhook url
// is empty", or "slack webhook url must start with https and then hooks.slack.com/" (the prefix
// is worded so that it survives the error sanitiser, which removes addresses); nothing is
// stored then. A failing store is the vault's error.
void validate_slack_webhook_url(std::string_view url);

// Trims the token and stores it as "slack-bot". Throws AppError Invalid "slack bot token is
// empty" or "slack bot token must start with xoxb- or xoxp-"; nothing is stored then.
void validate_slack_bot_token(std::string_view token);

// "quillmoor/slack", 15 seconds for each whole exchange.
ServiceClient slack_http_client();

}  // namespace qm::integrations
