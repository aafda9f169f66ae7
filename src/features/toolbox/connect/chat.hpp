#pragma once
// One text message to a team chat: Telegram's Bot API, or the incoming webhook of Rocket.Chat,
// Mattermost, Microsoft Teams or Discord, whose address is kept in the vault.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct ChatSendResult {
    bool ok = true;
    std::string provider;
    std::optional<std::string> detail;  // the service's answer body

    bool operator==(const ChatSendResult&) const = default;
};

constexpr auto record_fields(const ChatSendResult*) {
    using namespace records;
    return record<ChatSendResult>("ChatSendResult", req("ok", &ChatSendResult::ok),
                                  req("provider", &ChatSendResult::provider), opt("detail", &ChatSendResult::detail));
}

// Each throws AppError: Invalid (not configured, no secret, no chat id, an address that is not
// https), the vault's failure, or the HTTP texts.
ChatSendResult telegram_send(const std::string& text);
ChatSendResult rocketchat_send(const std::string& text);
ChatSendResult mattermost_send(const std::string& text, const std::optional<std::string>& channel);
ChatSendResult msteams_send(const std::string& text);
ChatSendResult discord_send(const std::string& text);

}  // namespace qm::toolbox
