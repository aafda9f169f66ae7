/*
 * Updates the analytics store first, then reads one row per author for the window and hands the
 * rows to a calculation that touches no store. Shares come from the commit counts, and the bus
 * factor and top shares are read off the contributors once ranked. The Gini coefficient works on
 * its own copy of the counts, so neither sort disturbs the other.
 */
#include "features/insights/bus_factor.hpp"

#include <algorithm>

#include "features/analytics/history_indexer.hpp"
#include "features/analytics/store.hpp"
#include "features/analytics/store_queries.hpp"

namespace qm::insights {
namespace {

// Ranks the counts from smallest to largest and weights each by its rank from 1. Counts 1 and 3
// give a weighted sum of 7, so 14 / (4 * 2) - 3 / 2 = 0.25; equal counts give 0.
double gini_of(std::vector<double> counts) {
    const std::size_t n = counts.size();
    double sum = 0;
    for (double c : counts) sum += c;
    // One author has nobody to be unequal to, and a zero sum would be divided by below.
    if (n <= 1 || sum == 0) return 0;
    std::sort(counts.begin(), counts.end());
    double weighted = 0;
    for (std::size_t i = 0; i < n; ++i) weighted += static_cast<double>(i + 1) * counts[i];
    const double nd = static_cast<double>(n);
    return 2.0 * weighted / (sum * nd) - (nd + 1.0) / nd;
}

}  // namespace

BusFactorReport bus_factor_from_rows(const std::vector<analytics::AuthorRow>& rows, const std::string& repo_path,
                                     std::uint32_t window_days, float cutoff_pct) {
    std::uint32_t total = 0;
    for (const auto& r : rows) total += r.commits;
    // At least 1, so that rows without any commits get shares of 0 instead of NaN.
    const float denominator = static_cast<float>(std::max<std::uint32_t>(total, 1));

    std::vector<ContributorRow> contributors;
    contributors.reserve(rows.size());
    std::vector<double> counts;
    counts.reserve(rows.size());
    for (const auto& r : rows) {
        const float share = static_cast<float>(r.commits) / denominator * 100.0f;
        contributors.push_back(ContributorRow{.author = r.author,
                                              .email = r.email,
                                              .commits = r.commits,
                                              .additions = r.additions,
                                              .deletions = r.deletions,
                                              .first_ts = r.first_ts,
                                              .last_ts = r.last_ts,
                                              .share_pct = share});
        counts.push_back(static_cast<double>(r.commits));
    }
    // Stable, so authors with equal counts stay in the order of the rows.
    std::stable_sort(contributors.begin(), contributors.end(),
                     [](const ContributorRow& a, const ContributorRow& b) { return a.commits > b.commits; });

    // Stays at the full count when the running share never reaches the cut-off, as with one above
    // 100 or a sum rounded just below it. Commits of 6, 3 and 1 with a cut-off of 80 run 60, 90
    // and give 2.
    std::uint32_t factor = static_cast<std::uint32_t>(contributors.size());
    float running = 0;
    for (std::size_t i = 0; i < contributors.size(); ++i) {
        running += contributors[i].share_pct;
        if (running >= cutoff_pct) {
            factor = static_cast<std::uint32_t>(i + 1);
            break;
        }
    }
    // The top shares are taken here because the list is moved into the report below.
    float top1 = contributors.empty() ? 0.0f : contributors.front().share_pct;
    float top3 = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, contributors.size()); ++i) top3 += contributors[i].share_pct;

    return BusFactorReport{.repo_path = repo_path,
                           .window_days = window_days,
                           .total_commits = total,
                           .contributors = std::move(contributors),
                           .bus_factor = factor,
                           .bus_factor_cutoff_pct = cutoff_pct,
                           .gini = static_cast<float>(gini_of(std::move(counts))),
                           .top1_share_pct = top1,
                           .top3_share_pct = top3};
}

BusFactorReport bus_factor_report(const std::string& repo_path, std::uint32_t window_days, float cutoff_pct,
                                  std::int64_t now, const analytics::SyncProgressSink& progress) {
    analytics::analytics_sync_repo(repo_path, progress);
    // Widened before multiplying: in 32 bits the product would wrap above 49,710 days.
    const std::int64_t window_secs = static_cast<std::int64_t>(std::max<std::uint32_t>(window_days, 1)) * 86'400;
    auto rows = analytics::with_analytics_store(
        [&](sqlite::Database& db) { return analytics::store_author_rows(db, repo_path, now - window_secs); });
    return bus_factor_from_rows(rows, repo_path, window_days, cutoff_pct);
}

}  // namespace qm::insights
