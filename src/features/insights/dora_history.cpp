/*
 * Estimates the delivery measures by reading tags and commits directly through a HistoryReader.
 * Tag times inside the window are collected and sorted first, because the commit walk looks up the
 * next deployment for each commit in that list. The walk also counts commits and failures and
 * gathers restore times. Only when no tag fell in the window does a second walk count deployments
 * by commit message. The medians, rate and tier names are derived last from those samples and
 * counts.
 */
#include "features/insights/dora_history.hpp"

#include <algorithm>
#include <limits>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "git/history_index.hpp"

namespace qm::insights {
namespace {

// Bounds each walk, so in a busy repository the totals cover the newest 5000 commits of the window
// rather than all of it.
constexpr std::uint32_t kMaxWalk = 5000;
constexpr std::int64_t kDay = 86'400;

// The bounds are one deployment a day, one a week and one in 30 days, each inclusive. Three
// deployments in 30 days give 0.1, which is below 1/7 and above 1/30: "Medium".
const char* tier_of_frequency(float per_day) {
    if (per_day >= 1.0f) return "Elite";
    if (per_day >= 1.0f / 7.0f) return "High";
    if (per_day >= 1.0f / 30.0f) return "Medium";
    return "Low";
}

// 0 reads as "Unknown" because median_secs returns 0 when there are no samples. The other bounds
// are 1, 7 and 30 days in seconds.
const char* tier_of_lead_time(std::uint64_t secs) {
    if (secs == 0) return "Unknown";
    if (secs <= 86'400) return "Elite";
    if (secs <= 604'800) return "High";
    if (secs <= 2'592'000) return "Medium";
    return "Low";
}

const char* tier_of_mttr(std::uint64_t secs) {
    if (secs == 0) return "Unknown";
    if (secs <= 3'600) return "Elite";
    if (secs <= 86'400) return "High";
    if (secs <= 604'800) return "Medium";
    return "Low";
}

const char* tier_of_failure_rate(float rate) {
    if (rate <= 0.05f) return "Elite";
    if (rate <= 0.10f) return "High";
    if (rate <= 0.15f) return "Medium";
    return "Low";
}

std::uint32_t saturated(std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Each commit of the window from HEAD, newest commit time first (the library's walk sorted by
// time), until the first older one.
template <class Visit>
void walk_window(const git::HistoryReader& reader, const std::string& head, std::int64_t since, Visit visit) {
    reader.walk_times(head, kMaxWalk, git::WalkOrder::newest_first, [&](const std::string& oid, std::int64_t) {
        // A commit whose header cannot be read is passed over and enters no count. The visitor
        // gets the message already lower-cased, as the marks_ functions need, and an absent
        // message as empty text.
        if (const std::optional<git::CommitHeader> h = reader.header(oid))
            visit(*h, utf8::ascii_lower(h->message.value_or(std::string())));
        return git::WalkControl::next;
    }, since);
}

}  // namespace

// At the start a bare word is enough, so "reverted the cache" matches; further in, the trailing
// space or colon is required, so "fix: revert cache" matches but "the reverted cache" does not.
bool marks_failure(const std::string& m) {
    return m.starts_with("revert") || m.starts_with("hotfix") || m.starts_with("rollback") ||
           m.find("revert ") != std::string::npos || m.find("hotfix:") != std::string::npos ||
           m.find("rollback:") != std::string::npos;
}

bool marks_deployment(const std::string& m) {
    return m.find("release ") != std::string::npos || m.starts_with("release:") || m.starts_with("ship ") ||
           m.find(" deploy ") != std::string::npos || m.starts_with("deploy:");
}

// Sorts its own copy. {40, 10, 80, 20} gives (20 + 40) / 2 = 30, and {30, 5, 9} gives 9. Samples
// must not be negative, since the cast to unsigned would turn one into a huge value; both lists
// built below keep to that.
std::uint64_t median_secs(std::vector<std::int64_t> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    if (n % 2 == 1) return static_cast<std::uint64_t>(samples[n / 2]);
    return static_cast<std::uint64_t>((samples[n / 2 - 1] + samples[n / 2]) / 2);
}

analytics::DoraMetrics dora_metrics_from_git(const std::string& repo_path, std::uint32_t window_days,
                                             std::int64_t now) {
    git::HistoryReader reader = git::HistoryReader::open(repo_path);
    const std::uint32_t days = std::max<std::uint32_t>(window_days, 1);
    const std::int64_t since = now - static_cast<std::int64_t>(days) * kDay;

    std::vector<std::int64_t> deployed;
    try {
        for (const git::TagTarget& t : reader.tags()) {
            const std::int64_t when = t.tagger_time.value_or(t.time);
            if (when >= since) deployed.push_back(when);
        }
    } catch (const AppError&) {
        // An unreadable tag list is a repository without tags.
    }
    // The lower_bound in the walk below needs ascending order.
    std::sort(deployed.begin(), deployed.end());

    std::optional<std::string> head;
    try {
        head = reader.head_commit();
    } catch (const AppError&) {
    }

    std::uint64_t total = 0, failures = 0, message_deploys = 0;
    std::vector<std::int64_t> lead, restore;
    if (head) {
        walk_window(reader, *head, since, [&](const git::CommitHeader& h, const std::string& lower) {
            ++total;
            if (marks_failure(lower)) {
                ++failures;
                // The restore time is the gap between the failure-marked commit and its first
                // parent: 1000 to 4600 gives 3600 seconds. It is held at 0 or above because commit
                // clocks can run backwards. A root commit counts as a failure but adds no sample.
                if (h.first_parent)
                    if (auto parent = reader.header(*h.first_parent))
                        restore.push_back(std::max<std::int64_t>(0, h.time - parent->time));
            }
            // Lead time runs to the first deployment at or after the commit. With deployments at
            // 100 and 200, a commit at 150 gives 50, one at 200 gives 0, and one at 250 gives no
            // sample.
            auto next = std::lower_bound(deployed.begin(), deployed.end(), h.time);
            if (next != deployed.end()) lead.push_back(*next - h.time);
        });
        // Deployments found by message are only counted, not dated, so in this case there are no
        // lead samples and the lead time tier is "Unknown".
        if (deployed.empty()) {
            walk_window(reader, *head, since, [&](const git::CommitHeader&, const std::string& lower) {
                if (marks_deployment(lower)) ++message_deploys;
            });
        }
    }

    analytics::DoraMetrics m;
    m.repo_path = repo_path;
    m.window_days = days;
    m.deployment_count = saturated(deployed.empty() ? message_deploys : deployed.size());
    m.deployment_frequency_per_day = static_cast<float>(m.deployment_count) / static_cast<float>(days);
    m.lead_time_median_secs = median_secs(std::move(lead));
    m.mttr_median_secs = median_secs(std::move(restore));
    m.change_failure_count = saturated(failures);
    m.total_commits = saturated(total);
    m.change_failure_rate =
        m.total_commits == 0 ? 0.0f : static_cast<float>(m.change_failure_count) / static_cast<float>(m.total_commits);
    m.tier_deployment_frequency = tier_of_frequency(m.deployment_frequency_per_day);
    m.tier_lead_time = tier_of_lead_time(m.lead_time_median_secs);
    m.tier_mttr = tier_of_mttr(m.mttr_median_secs);
    m.tier_change_failure = tier_of_failure_rate(m.change_failure_rate);
    return m;
}

}  // namespace qm::insights
