#pragma once
// What a bridge client receives: the scrubbing every reply passes on its way out (URL
// credentials and secret-looking texts removed, secret members emptied) and the reply forms the
// routes share.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ai/commit_request_records.hpp"
#include "features/bridge/state.hpp"

namespace qm {
class AppError;
}
namespace qm::state {
struct AppConfig;
}

namespace qm::mcp_bridge {

// One reply of a route: the HTTP status and the JSON body (its keys written in sorted order).
struct BridgeReply {
    int status = 200;
    nlohmann::json body;

    bool operator==(const BridgeReply&) const = default;
};

// URL credentials removed (when the text holds "://"), then the AI redaction rules applied.
std::string redact_bridge_text(std::string_view text);

// Every string scrubbed as text, recursively; in any object the string members named "token",
// "access_token", "refresh_token", "client_secret", "password", "secret", "api_key",
// "private_key" or "github_token" emptied; "data" left whole in an object whose "encoding" is
// exactly "base64" (window images).
void redact_json_value(nlohmann::json& value);

// In an array of forge host entries: "token" set to null and "has_token" to whether a token was
// there (a non-empty "token", or else "has_token" true). Other values are left alone.
void mask_forge_host_tokens(nlohmann::json& value);

// HTTP 400 {"ok": false, "error": message as given}.
BridgeReply mcp_text_error_reply(std::string_view message);

// HTTP 500 {"ok": false, "error": the text sanitised for the user, URL credentials removed}.
BridgeReply mcp_internal_error_reply(const AppError& error);
BridgeReply mcp_internal_error_reply(std::string_view display_text);

// The error text a reply may carry: sanitised for the user, URL credentials removed.
std::string bridge_error_text(std::string_view display_text);

// HTTP 200 {"ok": true, "config": the settings, forge tokens masked}; 500 when they cannot be
// written as JSON.
BridgeReply mcp_config_reply(const state::AppConfig& config);

// A failed AI route: 400 when the raw text names a client mistake ("no staged changes",
// "invalid argument", "is empty", "could not resolve", "unknown provider",
// "refusing to bulk-reword"), else 500; {"ok": false, "error": scrubbed text, "feature": name}.
BridgeReply mcp_ai_error_reply(std::string_view feature, const AppError& error);

// A template listing: 200 {"ok": true, "result": list}; a RepoNotFound or Invalid error as the
// text error reply with the error's own text; any other error as the internal error reply.
BridgeReply mcp_templates_reply(const nlohmann::json& templates);
BridgeReply mcp_templates_reply(const AppError& error);

// A sync-destination change: 200 {"ok": true, "result": record}, or the text error reply.
BridgeReply mcp_destinations_reply(const nlohmann::json& destinations);
BridgeReply mcp_destinations_reply_error(std::string_view error);

// The style option of the AI commit routes: ASCII case ignored, "gitmoji"/"emoji", "plain"/"none"
// and "custom"; anything else (or nothing) is conventional commits.
ai::CommitStyle parse_commit_style(const std::optional<std::string>& text);

// The application handle attached by the setup hook, or the text "app handle not attached yet".
std::expected<std::shared_ptr<ipc::AppHandle>, std::string> mcp_app_handle(McpStateInner& state);

}  // namespace qm::mcp_bridge
