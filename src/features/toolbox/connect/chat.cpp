/*
 * Sends one text message to a chat service as a JSON POST. Telegram builds its address from a bot
 * token and needs a chat id, while the other four shape a body and share send_to_webhook, where
 * the stored secret is the whole address. Failures leave as exceptions, so a returned result has
 * ok set to true.
 */
#include "features/toolbox/connect/chat.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "features/toolbox/connect/toolbox_http.hpp"

namespace qm::toolbox {
namespace {

// Posts `body` to the webhook kept for `provider` (its address must be https).
ChatSendResult send_to_webhook(const char* provider, const char* name, const char* not_configured,
                               const char* missing, const nlohmann::json& body) {
    // The provider text is both the key of the stored settings and the name put in the result, so
    // it must match the spelling used when saving, such as "ms-teams".
    ServiceLookup lookup = toolbox_service_lookup(provider);
    if (!lookup.config.configured) throw AppError::invalid(not_configured);
    const std::string hook = require_https_address(toolbox_service_token(lookup, missing), name);
    // No separate token is passed, because the address itself is the credential; SecretPath::yes
    // tells the HTTP helper so.
    return {true, provider, toolbox_http_post_json(body, hook, std::nullopt, SecretPath::yes)};
}

}  // namespace

ChatSendResult telegram_send(const std::string& text) {
    ServiceLookup lookup = toolbox_service_lookup("telegram");
    if (!lookup.config.configured) throw AppError::invalid("Telegram bot not configured");
    const std::string token = toolbox_service_token(lookup, "Telegram bot token missing");
    // The chat id comes from the provider's project setting, which has no default here, unlike the
    // Google calendar's.
    if (!lookup.config.project) throw AppError::invalid("Telegram chat_id required (set in project field)");
    const nlohmann::json body{{"chat_id", *lookup.config.project}, {"text", text}};
    // The Bot API takes the token as part of the path; encoding keeps a character such as "/" or
    // "?" in it from changing the address.
    const std::string url = "https://api.telegram.org/bot" + percent_encode(token) + "/sendMessage";
    return {true, "telegram", toolbox_http_post_json(body, url, std::nullopt, SecretPath::yes)};
}

ChatSendResult rocketchat_send(const std::string& text) {
    return send_to_webhook("rocketchat", "Rocket.Chat", "Rocket.Chat webhook not configured",
                           "Rocket.Chat webhook URL missing", {{"text", text}});
}

ChatSendResult mattermost_send(const std::string& text, const std::optional<std::string>& channel) {
    nlohmann::json body{{"text", text}};
    // A blank channel is treated like an absent one and the member is left out, so the webhook's
    // own channel applies; " town " is sent as "town".
    if (channel) {
        const std::string_view trimmed = utf8::trim_white_space(*channel);
        if (!trimmed.empty()) body["channel"] = std::string(trimmed);
    }
    return send_to_webhook("mattermost", "Mattermost", "Mattermost webhook not configured",
                           "Mattermost webhook URL missing", body);
}

ChatSendResult msteams_send(const std::string& text) {
    const nlohmann::json card{{"@type", "MessageCard"},
                              {"@context", "https://schema.org/extensions"},
                              {"summary", "QVX message"},
                              {"text", text}};
    return send_to_webhook("ms-teams", "Microsoft Teams", "Microsoft Teams webhook not configured",
                           "Teams webhook URL missing", card);
}

ChatSendResult discord_send(const std::string& text) {
    // Discord reads the message from "content", not from "text" as the other services here do.
    return send_to_webhook("discord", "Discord", "Discord webhook not configured", "Discord webhook URL missing",
                           {{"content", text}});
}

}  // namespace qm::toolbox
