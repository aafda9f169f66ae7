#pragma once
// One forge account at work: the account named by a request, its token, a fresh client for the
// call, the account's API bases and headers, and the small rules every power tool shares for
// reading an answer. Every function here blocks: call it from a blocking job.
//
// Names that go into an address (repositories, project paths, branches, hook and run ids) pass
// the checked encoder of forge_names.hpp first: a name with an empty, "." or ".." segment, or
// holding "?", "#", "%", "\" or a control character, is refused before anything is sent.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

using forge::ForgeAccount;
using state::ForgeKind;

inline constexpr std::string_view kGithubGraphqlEndpoint = "https://api.github.com/graphql";

struct AccountAndToken {
    ForgeAccount account;
    std::string token;  // exactly as stored
};

// The account with exactly this id (no trimming, case counts) and its stored token. Throws the
// accounts file's and the credential store's AppError, Invalid "no such account `{id}`", Invalid
// "no stored token for account".
AccountAndToken load_account_and_token(std::string_view account_id);

// True for GitHub's public host, in any letter case; a port, a trailing dot or a scheme make it
// another (enterprise) host.
bool is_public_github_host(std::string_view host);

// "404 Not Found", or "599 <unknown status code>".
std::string status_reason(long status);
bool is_success(long status);

// The body read as one JSON document (trailing white space allowed); nothing when it is not.
std::optional<nlohmann::json> parse_body(const http::Response& response);

// A free JSON object written compactly, the members of every object in the byte order of their
// keys.
std::string compact_json(const nlohmann::json& value);

// The members of answer items read leniently: a missing or ill-typed member gives nothing.
// Integers must be JSON integers within the signed 64-bit range (2.0 is not one). They sit in a
// namespace of their own because the merge-request records have readers of the same names that
// give defaults instead (mr_records.hpp); include one header or the other.
inline namespace optional_members {
std::optional<std::int64_t> json_int(const nlohmann::json& object, std::string_view key);
std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key);
std::optional<bool> json_bool(const nlohmann::json& object, std::string_view key);
// The member when `object` is an object that has it; nullptr otherwise.
const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key);
}  // namespace optional_members

// Refuses (AppError Invalid "invalid forge name: {}") any of the names that the checked encoder
// would refuse: for a tool's own checks, before the account is even looked up.
void check_forge_names(std::initializer_list<std::string_view> names);

class ForgeRequestContext {
public:
    // Resolves the account and its token, then builds the client: their errors come before the
    // forge kind is looked at. Throws load_account_and_token's errors and Other "http client init
    // failed: {}".
    static ForgeRequestContext open(std::string_view account_id);

    ForgeRequestContext(AccountAndToken who, forge::AccountHttpClient client)
        : who_(std::move(who)), client_(std::move(client)) {}

    const ForgeAccount& account() const { return who_.account; }
    ForgeKind provider() const { return who_.account.provider; }
    const std::string& token() const { return who_.token; }

    // The REST base: github_api_base for GitHub, "https://{host}/api/v4" for GitLab,
    // "https://{host}/api/v1" for Gitea. Throws Invalid for Bitbucket and custom accounts.
    std::string api_base() const;
    // GitHub's public GraphQL endpoint for the public host, else "https://{host}/api/graphql"
    // (GitHub Enterprise and GitLab). Throws Invalid "GraphQL only on GitHub and GitLab" for other
    // kinds.
    std::string graphql_endpoint() const;
    // The repository's address under the base: "{base}/repos/{owner/name}" on GitHub and Gitea
    // (each segment checked and encoded, the slashes kept), "{base}/projects/{path as one
    // segment}" on GitLab. Throws Invalid "invalid forge name: {}" for a name refused.
    std::string repo_url(std::string_view repo) const;

    // The account's headers: GitHub's "Authorization" "Bearer {}", "Accept" and
    // "X-GitHub-Api-Version"; GitLab's "PRIVATE-TOKEN"; Gitea's "Authorization" "token {}".
    std::vector<http::Header> auth_headers() const;

    // Sends one request with exactly `headers` (start from auth_headers()); a `json_body` goes out
    // with "Content-Type: application/json" unless the headers name one. 30 s for the exchange.
    // Throws Other "refusing to send the account's token to {origin}" (nothing sent) when the
    // address is not the account's host, and Other with the client's description when no answer
    // came. Any status is an answer.
    http::Response send(std::string method, std::string url, std::vector<http::Header> headers,
                        std::optional<std::string> json_body = std::nullopt) const;
    // send() with auth_headers().
    http::Response send(std::string method, std::string url, std::optional<std::string> json_body = std::nullopt) const {
        return send(std::move(method), std::move(url), auth_headers(), std::move(json_body));
    }

private:
    AccountAndToken who_;
    forge::AccountHttpClient client_;
};

}  // namespace qm::forge
