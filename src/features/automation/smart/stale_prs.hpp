#pragma once
// Open pull requests of the user's forge accounts that have gone without an update for longer
// than the policy allows (a review decision shortens the wait), each marked when the user
// dismissed it less than seven days ago. The policy and the dismissals live in the global rules.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "features/automation/smart/result_records.hpp"
#include "features/forge/inbox_records.hpp"

namespace qm::automation::smart {

// Whole days from an RFC 3339 time to `now` (epoch seconds), truncated; 0 when it does not read.
std::int64_t days_since_update(std::string_view updated_at, std::int64_t now);

// The open requests of every account; throws when the forge layer fails.
using OpenPullRequests = std::function<std::vector<forge::UnifiedPr>()>;
// The forge layer's list over the configured accounts (50 open requests per account).
OpenPullRequests forge_open_pull_requests();

std::vector<StalePr> stale_pr_scan(const OpenPullRequests& list, std::int64_t now);
void stale_pr_dismiss(const std::string& repo, std::int64_t number, std::int64_t now);
StalePrPolicy stale_pr_policy_get();
StalePrPolicy stale_pr_policy_set(std::uint32_t stale_pr_days, std::uint32_t stale_review_days);

}  // namespace qm::automation::smart
