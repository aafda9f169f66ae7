/*
 * Builds the reply forms the routes share and scrubs what they carry. Text takes one of two paths:
 * redact_bridge_text applies the AI redaction rules to strings within a JSON body, and
 * bridge_error_text sanitises error messages for the user; both remove URL credentials. The 500
 * replies use bridge_error_text, while the 400 text reply carries its message unchanged. No reply
 * builder here calls redact_json_value, so scrubbing a whole body is a separate step for the
 * caller.
 */
#include "features/bridge/routes/replies.hpp"

#include <array>
#include <mutex>
#include <shared_mutex>

#include "core/call/sanitize.hpp"
#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/redaction.hpp"

namespace qm::bridge {
namespace {

// Compared as whole names, case included; a string under another name still goes through the text
// rules.
constexpr std::array<std::string_view, 9> kSecretMembers = {
    "token", "access_token", "refresh_token", "client_secret", "password", "secret", "api_key", "private_key",
    "github_token"};

// The array size must equal the number of phrases: a spare slot would hold an empty phrase, which
// find() locates in every text, so every AI failure would answer 400.
constexpr std::array<std::string_view, 6> kAiClientErrorPhrases = {
    "no staged changes", "invalid argument", "is empty", "could not resolve", "unknown provider",
    "refusing to bulk-reword"};

bool is_secret_member(const std::string& name) {
    for (auto s : kSecretMembers)
        if (name == s) return true;
    return false;
}

}  // namespace

std::string redact_bridge_text(std::string_view text) {
    // Text without "://" skips the credential pass and is only copied; the redaction rules run
    // either way.
    std::string out = text.find("://") != std::string_view::npos ? strip_url_credentials(text) : std::string(text);
    return ai::redact_secrets(out).first;
}

namespace {

template <class Json>
bool member_is(const Json& object, const char* key, const char* text) {
    // A missing key and a value that is not a string both count as no match; the type test must
    // come first because get_ref throws on a mismatch.
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->template get_ref<const std::string&>() == text;
}

// Walks the value in place, as deep as it nests; numbers, booleans and null are left untouched. It
// is a template because json and ordered_json are different types.
template <class Json>
void redact_value(Json& value) {
    if (value.is_string()) {
        // Most texts of a reply (ids, names, dates) hold nothing any rule looks for: left as
        // they are, uncopied.
        const std::string& text = value.template get_ref<const std::string&>();
        // `text` refers into `value` itself. The new string is complete before the assignment
        // replaces the old one, so the reference is not read after it dies.
        if (ai::may_hold_secret(text)) value = redact_bridge_text(text);
    } else if (value.is_array()) {
        for (auto& element : value) redact_value(element);
    } else if (value.is_object()) {
        // Looked up before the walk, so image data (megabytes of base64) is never scanned.
        const bool window_image = member_is(value, "encoding", "base64");
        // Each flag exempts one member of this object alone; a nested object is judged by its own
        // "encoding" and "kind".
        const bool file_image = member_is(value, "kind", "image");
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Only a string is emptied under a secret name; an object or array there is walked
            // like any other value.
            if (is_secret_member(it.key()) && it->is_string()) {
                *it = "";
            } else if ((window_image && it.key() == "data") || (file_image && it.key() == "data_base64")) {
                continue;
            } else {
                redact_value(*it);
            }
        }
    }
}

}  // namespace

void redact_json_value(nlohmann::json& value) { redact_value(value); }
void redact_json_value(nlohmann::ordered_json& value) { redact_value(value); }

void mask_forge_host_tokens(nlohmann::json& value) {
    if (!value.is_array()) return;
    for (auto& host : value) {
        if (!host.is_object()) continue;
        // A non-empty token string decides first, and an existing boolean flag counts only without
        // one. Masking twice therefore keeps the answer: the first pass leaves a null token and
        // has_token true, and the second reads that true back.
        bool has_token = false;
        auto token = host.find("token");
        if (token != host.end() && token->is_string() && !token->get_ref<const std::string&>().empty()) {
            has_token = true;
        } else if (auto flag = host.find("has_token"); flag != host.end() && flag->is_boolean()) {
            has_token = flag->get<bool>();
        }
        // Written for each object entry, so both members are present even if the host came without
        // them.
        host["token"] = nullptr;
        host["has_token"] = has_token;
    }
}

std::string bridge_error_text(std::string_view display_text) {
    return strip_url_credentials(sanitize_user_error(display_text));
}

std::string bridge_error_text(const AppError& error) { return strip_url_credentials(sanitize_user_error(error)); }

BridgeReply mcp_text_error_reply(std::string_view message) {
    return BridgeReply{400, nlohmann::json{{"ok", false}, {"error", std::string(message)}}};
}

BridgeReply mcp_internal_error_reply(std::string_view display_text) {
    return BridgeReply{500, nlohmann::json{{"ok", false}, {"error", bridge_error_text(display_text)}}};
}

BridgeReply mcp_internal_error_reply(const AppError& error) {
    return BridgeReply{500, nlohmann::json{{"ok", false}, {"error", bridge_error_text(error)}}};
}

std::string task_failure_text(std::exception_ptr failure) {
    try {
        // rethrow_exception must not be given a null pointer, hence the test. An AppError yields
        // its own text with no prefix, while a std::runtime_error holding "disk full" yields "task
        // failed: disk full".
        if (failure) std::rethrow_exception(failure);
        return "task failed";
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return std::string("task failed: ") + e.what();
    } catch (...) {
        return "task failed: unknown failure";
    }
}

BridgeReply mcp_internal_error_reply(std::exception_ptr failure) {
    // The view points into a temporary string, which lives until this full expression ends and so
    // outlasts the inner call.
    return mcp_internal_error_reply(std::string_view(task_failure_text(failure)));
}

BridgeReply mcp_config_reply(const state::AppConfig& config) {
    nlohmann::json value;
    try {
        // Goes through text and back to get a value whose members can be edited; a throw from
        // either step becomes the 500 reply.
        value = nlohmann::json::parse(records::to_json(config));
    } catch (const std::exception& e) {
        return mcp_internal_error_reply(std::string_view(e.what()));
    }
    if (value.is_object() && value.contains("forge_hosts")) {
        // The settings keep each host's token in the credential store; the flag says whether one
        // is there, and no token text ever goes out.
        nlohmann::json& hosts = value["forge_hosts"];
        // Entries are paired by position, up to the shorter list, so to_json has to write the
        // hosts in the order of config.forge_hosts. The token copied in serves only to set the
        // flag, and the masking call below must follow before `value` is used.
        for (std::size_t i = 0; i < hosts.size() && i < config.forge_hosts.size(); ++i)
            if (hosts[i].is_object() && config.forge_hosts[i].token) hosts[i]["token"] = *config.forge_hosts[i].token;
        mask_forge_host_tokens(hosts);
    }
    return BridgeReply{200, nlohmann::json{{"ok", true}, {"config", std::move(value)}}};
}

BridgeReply mcp_ai_error_reply(std::string_view feature, const AppError& error) {
    const std::string& raw = error.text();
    int status = 500;
    // The search runs on the raw text, before sanitising, and respects case; one hit is enough.
    // "commit message is empty" contains "is empty" and gives 400.
    for (auto phrase : kAiClientErrorPhrases)
        if (raw.find(phrase) != std::string::npos) status = 400;
    return BridgeReply{status, nlohmann::json{{"ok", false},
                                              {"error", bridge_error_text(raw)},
                                              {"feature", std::string(feature)}}};
}

BridgeReply mcp_result_reply(nlohmann::json result) {
    return BridgeReply{200, nlohmann::json{{"ok", true}, {"result", std::move(result)}}};
}

BridgeReply mcp_result_reply(const AppError& error) {
    if (error.kind() == ErrorKind::RepoNotFound || error.kind() == ErrorKind::Invalid)
        return mcp_text_error_reply(error.payload());
    return mcp_internal_error_reply(error);
}

BridgeReply mcp_result_error_reply(std::string_view error) { return mcp_text_error_reply(error); }

ai::CommitStyle parse_commit_style(const std::optional<std::string>& text) {
    if (!text) return ai::CommitStyle::conventional_commits;
    // Case is folded but blanks are not trimmed: "GitMoji" selects gitmoji, while " plain" with
    // its leading blank falls through to conventional commits.
    const std::string style = utf8::ascii_lower(*text);
    if (style == "gitmoji" || style == "emoji") return ai::CommitStyle::gitmoji;
    if (style == "plain" || style == "none") return ai::CommitStyle::plain;
    if (style == "custom") return ai::CommitStyle::custom;
    return ai::CommitStyle::conventional_commits;
}

std::expected<std::shared_ptr<call::AppHandle>, std::string> mcp_app_handle(McpStateInner& state) {
    // The shared_ptr is copied while the lock is held, so the caller's handle stays alive after
    // the lock is released, even if the state then drops its own.
    std::shared_lock lock(state.lock);
    if (!state.app_handle) return std::unexpected(std::string("app handle not attached yet"));
    return state.app_handle;
}

}  // namespace qm::bridge
