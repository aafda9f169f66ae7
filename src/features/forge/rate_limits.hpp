#pragma once
// The API allowance left to every signed-in GitHub and GitLab account: GitHub's nine categories
// of "/rate_limit", GitLab's "api" row from the RateLimit headers of any answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

struct RateLimitRow {
    state::ForgeKind provider = state::ForgeKind::github;
    std::string host;
    std::string account_id;
    std::string account_label;
    std::string category;
    std::int64_t limit = 0;
    std::int64_t remaining = 0;
    std::int64_t used = 0;
    std::optional<std::string> reset_at;

    bool operator==(const RateLimitRow&) const = default;
};

constexpr auto record_fields(const RateLimitRow*) {
    using namespace records;
    using R = RateLimitRow;
    return record<R>("RateLimitRow", req("provider", &R::provider), req("host", &R::host),
                     req("account_id", &R::account_id), req("account_label", &R::account_label),
                     req("category", &R::category), req("limit", &R::limit), req("remaining", &R::remaining),
                     req("used", &R::used), opt("reset_at", &R::reset_at))
        .settings_rules();
}

// The categories of GitHub's answer, in the order their rows are made.
inline constexpr std::string_view kGithubRateCategories[] = {
    "core",         "search", "graphql", "integration_manifest", "source_import", "code_scanning_upload",
    "actions_runner_registration", "scim", "dependency_snapshots"};

// Seconds since the epoch as "2025-01-31T12:00:00+00:00"; nothing when no calendar date holds
// them.
std::optional<std::string> rfc3339_utc_seconds(std::int64_t seconds);

// GitHub's nine rows for one account from a 2xx answer's body (any body: missing members give 0
// and a null reset).
std::vector<RateLimitRow> github_rate_rows(const forge::ForgeAccount& account, const nlohmann::json& body);
// GitLab's "api" row from the answer's headers; nothing when the limit is not above 0.
std::optional<RateLimitRow> gitlab_rate_row(const forge::ForgeAccount& account, const http::Response& response);

// Every account in file order, one request at a time. Throws the accounts file's and client's
// errors, and the credential store's (no rows then); an account without a token, a request that
// cannot be sent or refused answers only leave that account out.
std::vector<RateLimitRow> forge_rate_limits_body();

}  // namespace qm::forge
