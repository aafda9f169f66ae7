#include "features/integrations/slack/slack_messaging.hpp"

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/integrations/slack/slack_credentials.hpp"

namespace qm::integrations {
namespace {

// How much of a refusing webhook's body the answer quotes, in characters.
constexpr std::size_t kWebhookBodyQuote = 200;

bool stored(std::string_view item) {
    try {
        return credentials::vault_exists(item, std::nullopt);
    } catch (const AppError&) {
        return false;
    }
}

// The members every route sends beside `text` (and the bot route's `channel`).
void add_presentation(nlohmann::json& body, const SlackMessage& message) {
    if (message.username) body["username"] = *message.username;
    if (message.icon_emoji) body["icon_emoji"] = *message.icon_emoji;
    if (message.blocks) body["blocks"] = *message.blocks;
}

std::string compact(const nlohmann::json& body) { return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

void erase_item(std::string_view item) {
    credentials::os_credential_erase(credentials::vault_item_key(item, std::nullopt), credentials::VAULT_LABEL);
}

}  // namespace

SlackSendResult slack_send(const SlackMessage& message, const ServiceClient& client) {
    const bool has_webhook = stored(kSlackWebhookItem);
    const bool has_bot = stored(kSlackBotItem);
    if (has_bot && (message.channel || !has_webhook)) return slack_post_message(message, client);
    if (has_webhook) return slack_post_webhook(message, client);
    throw AppError::invalid("no slack credential configured");
}

SlackSendResult slack_post_webhook(const SlackMessage& message, const ServiceClient& client) {
    auto url = credentials::vault_get(kSlackWebhookItem, std::nullopt);
    if (!url) throw AppError::invalid("slack webhook is not configured");
    nlohmann::json body = {{"text", message.text}};
    add_presentation(body, message);

    http::Request request;
    request.method = "POST";
    request.url = std::move(*url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = compact(body);
    request.secret_path = true;  // the webhook's key is its path

    std::optional<long> head;
    long status = 0;
    std::optional<std::string> text;  // nothing when the body broke off
    try {
        auto response = client.send(std::move(request), &head);
        status = response.status;
        text = utf8::lossy(response.body);
    } catch (const AppError& e) {
        if (!head) throw AppError::other(fmt::format("slack webhook send: {}", e.text()));
        status = *head;
    }
    if (status >= 200 && status <= 299) return {.ok = true};
    const std::string_view quoted = text ? utf8::first_chars(*text, kWebhookBodyQuote) : std::string_view();
    return {.ok = false, .error = fmt::format("http {}: {}", http::status_text(status), quoted)};
}

SlackSendResult slack_post_message(const SlackMessage& message, const ServiceClient& client) {
    auto token = credentials::vault_get(kSlackBotItem, std::nullopt);
    if (!token) throw AppError::invalid("slack bot token is not configured");
    if (!message.channel) throw AppError::invalid("slack bot send requires a channel");
    nlohmann::json body = {{"channel", *message.channel}, {"text", message.text}};
    add_presentation(body, message);

    http::Request request;
    request.method = "POST";
    request.url = fmt::format("{}/api/chat.postMessage", kSlackApiOrigin);
    request.headers = {{"Authorization", fmt::format("Bearer {}", *token)},
                       {"Content-Type", "application/json; charset=utf-8"}};
    request.body = compact(body);

    std::optional<long> head;
    std::string text;
    try {
        text = utf8::lossy(client.send(std::move(request), &head).body);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("slack bot {}: {}", head ? "body" : "send", e.text()));
    }
    nlohmann::json answer;
    try {
        answer = records::from_json<nlohmann::json>(text);
    } catch (const records::ReadError& e) {
        throw AppError::other(fmt::format("slack bot json: {}", e.what()));
    }

    auto member = [&](const char* key) -> const nlohmann::json* {
        if (!answer.is_object()) return nullptr;
        auto it = answer.find(key);
        return it == answer.end() ? nullptr : &*it;
    };
    auto string_member = [&](const char* key) -> std::optional<std::string> {
        const auto* v = member(key);
        return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    };
    const auto* ok = member("ok");
    if (ok && ok->is_boolean() && ok->get<bool>())
        return {.ok = true, .channel = string_member("channel").value_or(*message.channel), .ts = string_member("ts")};
    return {.ok = false, .channel = *message.channel, .error = string_member("error")};
}

SlackStatus slack_status() { return {.webhook_configured = stored(kSlackWebhookItem), .bot_configured = stored(kSlackBotItem)}; }

void slack_remove_webhook() { erase_item(kSlackWebhookItem); }
void slack_remove_bot_token() { erase_item(kSlackBotItem); }

}  // namespace qm::integrations
