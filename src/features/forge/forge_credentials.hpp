#pragma once
// The tokens of forge accounts in the OS credential store, the HTTP client every multi-account
// request goes through, the headers of each forge kind and the API base of a GitHub host.
//
// A token goes only to the host and port its account was saved for: AccountHttpClient refuses
// any other address before sending, and a redirect that leaves the origin loses the token (the
// platform client drops credential headers across origins).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/http_client.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

inline constexpr std::string_view kAccountTokenLabel = "quillmoor-forge";
inline constexpr std::string_view kGithubPublicHost = "github.com";
inline constexpr std::string_view kGithubApiHost = "api.github.com";
inline constexpr std::string_view kGithubUploadHost = "uploads.github.com";

// The lower-case name of a forge kind as files, records and credential keys write it.
std::string provider_name(ForgeKind provider);

// "qvx-forge://{provider}/{host}/{id}", the host and id as given.
std::string forge_account_credential_key(ForgeKind provider, std::string_view host, std::string_view account_id);

// The account's token (exactly as stored), nothing when none is stored. The host is looked up
// in its normalised spelling (trimmed, lower case); a token found only under the spelling given
// is moved to the normalised key (stored there, then erased), once. Throws the credential
// store's AppError.
std::optional<std::string> forge_account_token_get(ForgeKind provider, std::string_view host,
                                                   std::string_view account_id);
// Stores the token exactly as given under the normalised host. Throws AppError Invalid "token is
// empty" for a blank token (nothing stored), and the credential store's errors.
void forge_account_token_store(ForgeKind provider, std::string_view host, std::string_view account_id,
                               std::string_view token);
// Erases the token under the normalised host. Throws the credential store's errors.
void forge_account_token_erase(ForgeKind provider, std::string_view host, std::string_view account_id);

// The headers of each forge kind: GitHub's bearer token, media type and API version; GitLab's
// bare token; "token {}" for Gitea and Forgejo (also for the other kinds).
std::vector<http::Header> account_headers(ForgeKind provider, std::string_view token);

// "https://api.github.com" for GitHub's public host, "https://{host}/api/v3" for an enterprise
// host. The host is checked (checked_forge_host).
std::string github_api_base(std::string_view host);
// The REST base of an account: github_api_base for GitHub, "https://{host}/api/v4" for GitLab,
// "https://{host}/api/v1" for Gitea and Forgejo.
std::string account_api_base(const ForgeAccount& account);

// True when `url` is an https address on the account's host and port (an absent port counting
// as 443), or for a GitHub account of the public host, on GitHub's API or upload host.
bool token_may_go_to(const ForgeAccount& account, std::string_view url);

// True for a GitHub account of an enterprise host: the multi-account lists give no rows for it.
bool is_github_off_public_host(const ForgeAccount& account);

// How long an account request may take: the forge limit (30 s), or the request's own limits
// (a large upload, which its stall limit ends instead).
enum class TimeLimits { Forge, AsRequested };

// The client of every multi-account request (User-Agent "quillmoor/<version>", 30 s per request).
class AccountHttpClient {
public:
    // Throws AppError Other "http client init failed: {}".
    AccountHttpClient();

    // Sends `request` with the account's headers added (in front of its own). Throws AppError
    // Other "{op} failed: {}" when no answer came, and before anything is sent when the address
    // is not the account's ("{op} failed: refusing to send the account's token to {origin}") or
    // its host is not a valid one. Any status is an answer.
    http::Response send(std::string_view op, const ForgeAccount& account, std::string_view token,
                        http::Request request, TimeLimits limits = TimeLimits::Forge) const;

    const http::Client& client() const { return client_; }

private:
    http::Client client_;
};

AccountHttpClient multiforge_http_client();

}  // namespace qm::forge
