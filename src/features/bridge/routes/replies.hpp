#pragma once
// What a bridge client receives: the scrubbing every reply passes on its way out (URL
// credentials and secret-looking texts removed, secret members emptied) and the reply forms the
// routes share.
#include <exception>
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

namespace qm::bridge {

// One reply of a route: the HTTP status and the JSON body (its keys written in sorted order), or
// a record written whole in its own member order (record_reply in route_frame.hpp).
struct BridgeReply {
    int status = 200;
    nlohmann::json body;
    std::optional<std::string> record_text;  // compact JSON in declaration order, in place of `body`

    bool operator==(const BridgeReply&) const = default;
};

// URL credentials removed (when the text holds "://"), then the AI redaction rules applied.
std::string redact_bridge_text(std::string_view text);

// Every string scrubbed as text, recursively; in any object the string members named "token",
// "access_token", "refresh_token", "client_secret", "password", "secret", "api_key",
// "private_key" or "github_token" emptied; "data" left whole in an object whose "encoding" is
// exactly "base64" (window images), and "data_base64" in one whose "kind" is exactly "image"
// (an image file's view). The ordered form keeps a record's member order.
void redact_json_value(nlohmann::json& value);
void redact_json_value(nlohmann::ordered_json& value);

// In an array of forge host entries: "token" set to null and "has_token" to whether a token was
// there (a non-empty "token", or else "has_token" true). Other values are left alone.
void mask_forge_host_tokens(nlohmann::json& value);

// HTTP 400 {"ok": false, "error": message as given}: a refused input (the frame's bad-request
// reply).
BridgeReply mcp_text_error_reply(std::string_view message);

// HTTP 500 {"ok": false, "error": the text sanitised for the user, URL credentials removed}: any
// failure of the work (the frame's error reply).
BridgeReply mcp_internal_error_reply(const AppError& error);
BridgeReply mcp_internal_error_reply(std::string_view display_text);
// The same for work that ended by something other than an AppError ("task failed: ...").
BridgeReply mcp_internal_error_reply(std::exception_ptr failure);
// The text of such an ending, as the audit ring keeps it.
std::string task_failure_text(std::exception_ptr failure);

// The error text a reply may carry: sanitised for the user, URL credentials removed.
std::string bridge_error_text(std::string_view display_text);
// The same for an error, with the parts it keeps (AppError::kept).
std::string bridge_error_text(const AppError& error);

// HTTP 200 {"ok": true, "config": the settings, forge tokens masked}; 500 when they cannot be
// written as JSON.
BridgeReply mcp_config_reply(const state::AppConfig& config);

// A failed AI route: 400 when the raw text names a client mistake ("no staged changes",
// "invalid argument", "is empty", "could not resolve", "unknown provider",
// "refusing to bulk-reword"), else 500; {"ok": false, "error": scrubbed text, "feature": name}.
BridgeReply mcp_ai_error_reply(std::string_view feature, const AppError& error);

// A route whose payload is "result" (the template listings, the sync-destination changes):
// 200 {"ok": true, "result": value}; a RepoNotFound or Invalid error as the text error reply with
// the error's own text, any other error as the internal error reply; a plain error text as the
// text error reply.
BridgeReply mcp_result_reply(nlohmann::json result);
BridgeReply mcp_result_reply(const AppError& error);
BridgeReply mcp_result_error_reply(std::string_view error);

// The style option of the AI commit routes: ASCII case ignored, "gitmoji"/"emoji", "plain"/"none"
// and "custom"; anything else (or nothing) is conventional commits.
ai::CommitStyle parse_commit_style(const std::optional<std::string>& text);

// The application handle attached by the setup hook, or the text "app handle not attached yet".
std::expected<std::shared_ptr<call::AppHandle>, std::string> mcp_app_handle(McpStateInner& state);

}  // namespace qm::bridge
