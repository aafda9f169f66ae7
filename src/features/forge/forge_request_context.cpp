/*
 * Turns an account id into a ready sender: open loads the account and token, pairs them with an
 * HTTP client, and the object then derives addresses and headers from that one account. Both forms
 * of send end in the longer one, which checks the address against the account before it assembles
 * the request. The address builders throw for a forge kind or name they cannot serve. The body and
 * member readers instead give an empty optional or a null pointer when the content does not fit,
 * so callers test the result.
 */
#include "features/forge/forge_request_context.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {

AccountAndToken load_account_and_token(std::string_view account_id) {
    auto config = forge::multiforge_config_load();
    auto account = forge::find_account(config, account_id);
    if (!account) throw AppError::invalid(fmt::format("no such account `{}`", account_id));
    // The credential is looked up by the fields of the record found, so the account has to be
    // resolved first.
    auto token = forge::forge_account_token_get(account->provider, account->host, account->id);
    if (!token) throw AppError::invalid("no stored token for account");
    return {std::move(*account), std::move(*token)};
}

bool is_public_github_host(std::string_view host) {
    return utf8::ascii_iequals(host, forge::kGithubPublicHost);
}

std::string status_reason(long status) { return http::status_text(status); }

bool is_success(long status) { return status >= 200 && status <= 299; }

std::optional<nlohmann::json> parse_body(const http::Response& response) {
    try {
        // An empty body is a parse error and gives nothing, but the text "null" parses and gives a
        // JSON null, so callers still have to check the type.
        return nlohmann::json::parse(response.body);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string compact_json(const nlohmann::json& value) {
    // nlohmann::json keeps object members in key order; replace invalid UTF-8 rather than fail.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline namespace optional_members {

// The pointer leads into the object passed in and holds only while that object lives unchanged. A
// member that is present but null gives a non-null pointer; the typed readers below turn it away
// by its type.
const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> json_int(const nlohmann::json& object, std::string_view key) {
    const auto* v = json_member(object, key);
    if (!v) return std::nullopt;
    // is_number_integer is also true for unsigned values, and the parser stores non-negative
    // integers as unsigned. So -5 returns here, while 7 goes on to the range test below;
    // 9223372036854775808, one above INT64_MAX, gives nothing.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key) {
    const auto* v = json_member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> json_bool(const nlohmann::json& object, std::string_view key) {
    const auto* v = json_member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

}  // namespace optional_members

void check_forge_names(std::initializer_list<std::string_view> names) {
    // Called only for its throw; the first bad name ends the loop and the encoded text is dropped.
    for (std::string_view name : names) (void)forge_path_segments(name);
}

ForgeRequestContext ForgeRequestContext::open(std::string_view account_id) {
    auto who = load_account_and_token(account_id);
    return ForgeRequestContext(std::move(who), forge::multiforge_http_client());
}

std::string ForgeRequestContext::api_base() const {
    switch (provider()) {
        case ForgeKind::github:
        case ForgeKind::gitlab:
        case ForgeKind::gitea: return forge::account_api_base(account());
        default: break;
    }
    throw AppError::invalid(fmt::format("no forge API for {} accounts", forge::provider_name(provider())));
}

std::string ForgeRequestContext::graphql_endpoint() const {
    switch (provider()) {
        case ForgeKind::github:
            if (is_public_github_host(account().host)) return std::string(kGithubGraphqlEndpoint);
            // A GitHub account on any other host uses the same address form as GitLab.
            [[fallthrough]];
        case ForgeKind::gitlab:
            return fmt::format("https://{}/api/graphql", forge::checked_forge_host(account().host));
        default: break;
    }
    throw AppError::invalid("GraphQL only on GitHub and GitLab");
}

std::string ForgeRequestContext::repo_url(std::string_view repo) const {
    // GitLab takes the whole project path as one id, so "group/sub/app" becomes
    // "group%2Fsub%2Fapp"; the other kinds keep owner and name as separate segments.
    if (provider() == ForgeKind::gitlab)
        return fmt::format("{}/projects/{}", api_base(), forge_path_single_segment(repo));
    return fmt::format("{}/repos/{}", api_base(), forge_path_segments(repo));
}

std::vector<http::Header> ForgeRequestContext::auth_headers() const {
    return forge::account_headers(provider(), token());
}

http::Response ForgeRequestContext::send(std::string method, std::string url, std::vector<http::Header> headers,
                                         std::optional<std::string> json_body) const {
    // Has to run before the url is moved into the request below. The message names only the
    // origin, which keeps the path and query out of error texts.
    if (!forge::token_may_go_to(account(), url)) {
        auto parsed = url::parse(url);
        throw AppError::other(fmt::format("refusing to send the account's token to {}",
                                          parsed ? parsed->origin() : std::string("an invalid address")));
    }
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    if (json_body) {
        bool has_type = false;
        // Header names are compared without regard to case, so a caller's own "content-type" stops
        // the default from being added as a second one.
        for (const auto& h : request.headers) has_type = has_type || utf8::ascii_iequals(h.name, "Content-Type");
        if (!has_type) request.headers.push_back({"Content-Type", "application/json"});
        request.body = std::move(*json_body);
    }
    request.timeout = kForgeTimeout;
    return client_.client().send(request);
}

}  // namespace qm::forge
