/*
 * Reports open pull requests that have waited too long, and keeps the waiting times and dismissals
 * in the global rules. A scan takes its thresholds from one read of the store, calls the list
 * function it is given, then takes the dismissals from a second read. Dismissed requests stay in
 * the answer with a flag, so hiding them is left to the caller.
 */
#include "features/automation/smart/stale_prs.hpp"

#include <fmt/format.h>

#include "core/platform/time_text.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::automation::smart {
namespace {

// A stored 0 means "not set" and reads as 7 or 3 days. The thresholds are thus at least 1, which
// keeps out a request whose update time does not read and so counts as 0 days.
StalePrPolicy policy_of(const GlobalPolicyStore& g) {
    return {g.stale_pr_days == 0 ? 7u : g.stale_pr_days, g.stale_review_days == 0 ? 3u : g.stale_review_days};
}

}  // namespace

std::int64_t days_since_update(std::string_view updated_at, std::int64_t now) {
    const auto parts = time_text::parse_rfc3339_parts(updated_at);
    if (!parts) return 0;
    // Rounds toward zero: 86399 seconds give 0 days, and a time two days ahead gives -2, below any
    // threshold.
    return (now - parts->unix_seconds) / 86400;
}

OpenPullRequests forge_open_pull_requests() {
    return [] {
        forge::UnifiedListOptions options;
        options.state = "open";
        options.limit_per_account = 50;
        return forge::unified_pull_requests(options, forge::default_inbox_sources());
    };
}

std::vector<StalePr> stale_pr_scan(const OpenPullRequests& list, std::int64_t now) {
    const StalePrPolicy policy = policy_of(load_global_policy_store());
    std::vector<forge::UnifiedPr> open;
    try {
        open = list();
    } catch (...) {
        // A failed list looks the same as an empty one, whereas a rules file that does not load
        // throws out of the scan.
        return {};
    }
    // Read again after the forge's answer, which can take long: a dismissal made meanwhile counts.
    const GlobalPolicyStore global = load_global_policy_store();
    std::vector<StalePr> out;
    for (const forge::UnifiedPr& pr : open) {
        const std::int64_t days = days_since_update(pr.updated_at, now);
        // With the default policy, a request untouched for 4 days is listed if it has a review
        // decision and left out if it has none.
        const std::int64_t threshold = pr.review_decision ? policy.stale_review_days : policy.stale_pr_days;
        if (days < threshold) continue;
        auto it = global.stale_dismissed.find(fmt::format("{}#{}", pr.repo, pr.number));
        const std::int64_t at = it == global.stale_dismissed.end() ? 0 : it->second;
        const bool dismissed = at != 0 && now - at < 604800;
        out.push_back({forge::provider_name(pr.provider), pr.host, pr.repo, pr.number, pr.title, pr.author,
                       pr.web_url, pr.updated_at, days, pr.review_decision, dismissed});
    }
    return out;
}

void stale_pr_dismiss(const std::string& repo, std::int64_t number, std::int64_t now) {
    // The key must keep the form the scan looks up, such as "owner/name#12". Dismissing again
    // overwrites the time and starts a new seven days.
    change_global_policy_store(
        [&](GlobalPolicyStore& g) { g.stale_dismissed[fmt::format("{}#{}", repo, number)] = now; });
}

StalePrPolicy stale_pr_policy_get() { return policy_of(load_global_policy_store()); }

StalePrPolicy stale_pr_policy_set(std::uint32_t stale_pr_days, std::uint32_t stale_review_days) {
    change_global_policy_store([&](GlobalPolicyStore& g) {
        // Stored as 1 because a stored 0 would read back as the default.
        g.stale_pr_days = stale_pr_days == 0 ? 1 : stale_pr_days;
        g.stale_review_days = stale_review_days == 0 ? 1 : stale_review_days;
    });
    return stale_pr_policy_get();
}

}  // namespace qm::automation::smart
