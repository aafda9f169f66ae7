#pragma once
// Small probes of the forge account set-up: what a self-hosted server runs (Forgejo or Gitea),
// a repository's metadata on GitHub or GitLab, which remote scheme this machine's Git can
// authenticate with, and the health of every stored account.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/time_text.hpp"
#include "core/records/fields.hpp"
#include "features/forge/account_records.hpp"
#include "features/forge/account_request_records.hpp"
#include "features/forge/inbox_records.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// Asks "https://{host}/api/v1/version" (host trimmed, no credentials) and judges the answer:
// Forgejo when it is a 2xx answer whose "server" header or version text holds "forgejo" in any
// letter case, else Gitea. Throws AppError Invalid "invalid host '{}'" (nothing sent) for a host
// that is not "name[:port]", Other "forgejo detect: {}" when no answer came. Blocks.
ForgejoDetection detect_forgejo_server(std::string_view host);

// The account `forgejo_detect_and_add_account` saves for a detected server.
forge::ForgeAccount forgejo_account(const ForgejoStubReq& req, const ForgejoDetection& found);

// Detects the server, then saves the account with the request's token; answers what was
// detected and the configuration saved. Nothing is written when detection fails. Blocks.
ForgejoDetectResult forgejo_detect_and_add(const ForgejoStubReq& req);

// A repository on GitHub or GitLab, as the repository's forge target gives it.
struct ForgeRepoTarget {
    state::ForgeKind provider = state::ForgeKind::github;
    std::string base;   // URL root the API paths are appended to
    std::string path;   // "owner/name" on GitHub, the project path on GitLab
    std::string token;
};

struct ForgeRepoMetadata {
    std::string description;
    std::string homepage;  // GitLab: the project's page
    std::vector<std::string> topics;
    std::string default_branch;
    bool is_private = false;
    bool archived = false;

    bool operator==(const ForgeRepoMetadata&) const = default;
};

constexpr auto record_fields(const ForgeRepoMetadata*) {
    using namespace records;
    using R = ForgeRepoMetadata;
    return record<R>("ForgeRepoMetadata", req("description", &R::description), req("homepage", &R::homepage),
                     req("topics", &R::topics), req("default_branch", &R::default_branch),
                     req("private", &R::is_private), req("archived", &R::archived));
}

// Throws AppError Invalid "provider not supported for metadata" (nothing sent) for other forges,
// Other with the transport's text when no answer came, Other "github get repo returned {}" /
// "gitlab get project returned {}" for a status outside 2xx. A body of another shape gives
// empty fields. Blocks.
ForgeRepoMetadata fetch_repo_metadata(const ForgeRepoTarget& target);

// How long each local probe (`ssh-add -l`, `git config`) may run; one that takes longer counts
// as negative, so a hanging agent cannot hold the caller.
inline constexpr std::chrono::milliseconds kLocalAuthProbeLimit{5000};

// Recommends SSH or HTTPS for `remote_url` from whether the SSH agent holds a key and whether
// Git has a global credential helper. Runs both programs, in that order, with this process's
// environment. Never fails.
SchemeRecommendation detect_local_git_auth(std::string_view remote_url,
                                           std::chrono::milliseconds probe_limit = kLocalAuthProbeLimit);

// A remote URL rewritten to the other scheme ("ssh" or "https"), nothing when it has no such form.
std::optional<std::string> convert_remote_url(std::string_view url, std::string_view to_scheme);

// Whole days from `now` until the RFC 3339 time `expires_at`, truncated toward zero; nothing
// when absent or unreadable.
std::optional<std::int64_t> days_until_expiry(const std::optional<std::string>& expires_at, time_text::UtcTime now);

// Every stored account with its health, sorted by provider name, host and label (stable).
// `token_present` answers whether the account's token is stored; its failure counts as no token.
std::vector<ForgeAccountHealth> accounts_with_health(
    const forge::MultiForgeConfig& config, time_text::UtcTime now,
    const std::function<bool(const forge::ForgeAccount&)>& token_present);

// The same over "multiforge.toml" and the credential store, at the current time. Throws the
// load's errors. Blocks.
std::vector<ForgeAccountHealth> account_list_with_health();

}  // namespace qm::forge
