#pragma once
// Posting a message to Slack through the stored incoming webhook or, with the stored bot token,
// the Web API's chat.postMessage, and telling or removing which of the two is stored. Nothing is
// kept between calls: every call reads the vault afresh and sends with a client of its own.
//
// A refusal by Slack is an answer (`ok` false and the reason in `error`), not a failure; only not
// reaching Slack or not reading its answer throws.
#include "features/integrations/message_request_records.hpp"
#include "features/integrations/reply_records.hpp"
#include "features/integrations/slack/slack_credentials.hpp"

namespace qm::integrations {

// The bot route when a bot token is stored and the message names a channel, or when only a bot
// token is stored; the webhook route when a webhook is stored otherwise. Throws AppError Invalid
// "no slack credential configured" when neither is stored (nothing is sent), or the route's
// failure.
SlackSendResult slack_send(const SlackMessage& message, const ServiceClient& client = slack_http_client());

// The webhook route: the message (without its channel) posted to the stored address. A status
// outside 200-299 answers `ok` false with "http <status>: <the body's first 200 characters>".
// Throws AppError: the vault's failure, Invalid "slack webhook is not configured", Other "slack
// webhook send: {}".
SlackSendResult slack_post_webhook(const SlackMessage& message, const ServiceClient& client = slack_http_client());

// The bot route: chat.postMessage with the stored token, judged by the answer's `ok` alone.
// Throws AppError: the vault's failure, Invalid "slack bot token is not configured" or "slack bot
// send requires a channel" (nothing sent), Other "slack bot send: {}", "slack bot body: {}",
// "slack bot json: {}".
SlackSendResult slack_post_message(const SlackMessage& message, const ServiceClient& client = slack_http_client());

// Which credentials are stored; answers while the vault is locked, a store failure as false.
SlackStatus slack_status();

// Erase the item from the credential store, past the vault's lock. Throws the store's AppError.
void slack_remove_webhook();
void slack_remove_bot_token();

}  // namespace qm::integrations
