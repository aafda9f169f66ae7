/*
 * Keeps each account's token under a key made of forge kind, host and account id, and sends the
 * requests that carry it. Lookup, store and erase build the key from the trimmed, lower-cased
 * host, so such spellings of one host share one item; lookup also tries the spelling given.
 * Sending tests the target address against the account's host before the token is put into a
 * header, then adds the headers of the account's kind.
 */
#include "features/forge/forge_credentials.hpp"

#include <fmt/format.h>

#include "core/platform/app_version.hpp"
#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_client.hpp"

namespace qm::forge {
namespace {

// The lower-cased, trimmed spelling a host is stored and keyed under. Not checked here: an
// older file's host is still readable so its token can be moved or erased.
std::string key_host(std::string_view host) { return utf8::to_lower(utf8::trim_white_space(host)); }

std::optional<std::string> token_at(const std::string& key) {
    auto stored = credentials::os_credential_get(key, kAccountTokenLabel);
    if (!stored) return std::nullopt;
    return std::move(stored->password);
}

}  // namespace

// These words are part of the stored credential keys: changing one would leave the tokens saved
// under it unreachable.
std::string provider_name(ForgeKind provider) {
    switch (provider) {
        case ForgeKind::gitlab: return "gitlab";
        case ForgeKind::github: return "github";
        case ForgeKind::gitea: return "gitea";
        case ForgeKind::bitbucket: return "bitbucket";
        case ForgeKind::custom: return "custom";
    }
    return "custom";
}

std::string forge_account_credential_key(ForgeKind provider, std::string_view host, std::string_view account_id) {
    return fmt::format("qvx-forge://{}/{}/{}", provider_name(provider), host, account_id);
}

std::optional<std::string> forge_account_token_get(ForgeKind provider, std::string_view host,
                                                   std::string_view account_id) {
    std::string normal = key_host(host);
    std::string key = forge_account_credential_key(provider, normal, account_id);
    if (auto token = token_at(key)) return token;
    if (normal == host) return std::nullopt;
    // For "GitHub.com" the first key holds "github.com" and this one keeps the capitals. Once the
    // token is moved, the next call finds it at the first lookup and does not come here.
    std::string older = forge_account_credential_key(provider, host, account_id);
    auto token = token_at(older);
    if (!token) return std::nullopt;
    // Stored under the new key first, so a failure between the two steps loses nothing.
    credentials::os_credential_store(key, kAccountTokenLabel, *token);
    credentials::os_credential_erase(older, kAccountTokenLabel);
    return token;
}

void forge_account_token_store(ForgeKind provider, std::string_view host, std::string_view account_id,
                               std::string_view token) {
    // Only the test uses the trimmed text; the token is stored with any white space it came with.
    if (utf8::trim_white_space(token).empty()) throw AppError::invalid("token is empty");
    credentials::os_credential_store(forge_account_credential_key(provider, key_host(host), account_id),
                                     kAccountTokenLabel, token);
}

void forge_account_token_erase(ForgeKind provider, std::string_view host, std::string_view account_id) {
    credentials::os_credential_erase(forge_account_credential_key(provider, key_host(host), account_id),
                                     kAccountTokenLabel);
}

std::vector<http::Header> account_headers(ForgeKind provider, std::string_view token) {
    switch (provider) {
        case ForgeKind::github: return forge::github_headers(token);
        case ForgeKind::gitlab: return forge::gitlab_headers(token);
        default: return {{"Authorization", fmt::format("token {}", token)}};
    }
}

std::string github_api_base(std::string_view host) {
    std::string h = checked_forge_host(host);
    if (h == kGithubPublicHost || h == kGithubApiHost) return fmt::format("https://{}", kGithubApiHost);
    return fmt::format("https://{}/api/v3", h);
}

std::string account_api_base(const ForgeAccount& account) {
    switch (account.provider) {
        case ForgeKind::github: return github_api_base(account.host);
        case ForgeKind::gitlab: return fmt::format("https://{}/api/v4", checked_forge_host(account.host));
        // Bitbucket and custom accounts take this base too, as the default case covers every kind
        // but GitHub and GitLab.
        default: return fmt::format("https://{}/api/v1", checked_forge_host(account.host));
    }
}

bool is_github_off_public_host(const ForgeAccount& account) {
    return account.provider == ForgeKind::github && key_host(account.host) != kGithubPublicHost;
}

bool token_may_go_to(const ForgeAccount& account, std::string_view address) {
    std::string host;
    try {
        // An account host that fails the check cannot be compared, so the answer is no and not an
        // exception.
        host = checked_forge_host(account.host);
    } catch (const AppError&) {
        return false;
    }
    auto parsed = url::request_target(address, url::Reach::https);
    if (!parsed) return false;
    std::string target = *parsed->host;
    if (parsed->port) target += fmt::format(":{}", *parsed->port);
    // The default https port is cut from the account's host: "github.com:443" compares as
    // "github.com", while "github.com:8443" keeps its port and does not match an address without
    // one.
    std::string own = host;
    if (own.ends_with(":443")) own.resize(own.size() - 4);
    if (target == own) return true;
    // GitHub's public API and uploads live on other host names, so equality alone would refuse the
    // API calls of an account saved for "github.com".
    if (account.provider == ForgeKind::github && own == kGithubPublicHost)
        return target == kGithubApiHost || target == kGithubUploadHost;
    return false;
}

AccountHttpClient::AccountHttpClient() : client_(forge::make_forge_client(app_version())) {}

http::Response AccountHttpClient::send(std::string_view op, const ForgeAccount& account, std::string_view token,
                                       http::Request request, TimeLimits limits) const {
    // This test must come before the headers are added and the request is sent. The error names
    // only the origin, which keeps path and query out of the message.
    if (!token_may_go_to(account, request.url)) {
        auto parsed = url::parse(request.url);
        throw AppError::other(fmt::format("{} failed: refusing to send the account's token to {}", op,
                                          parsed ? parsed->origin() : std::string("an invalid address")));
    }
    auto headers = account_headers(account.provider, token);
    request.headers.insert(request.headers.begin(), headers.begin(), headers.end());
    if (limits == TimeLimits::Forge) request.timeout = forge::kForgeTimeout;
    try {
        return client_.send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{} failed: {}", op, e.text()));
    }
}

AccountHttpClient multiforge_http_client() { return AccountHttpClient(); }

}  // namespace qm::forge
