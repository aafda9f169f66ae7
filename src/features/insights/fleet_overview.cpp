/*
 * Builds one card per repository path and folds the cards into fleet totals. Each group of figures
 * on a card is computed in its own attempt, so one failure leaves just that group at its defaults
 * and the rest still appear. The roll-up then has to cope with cards that lack a health score. A
 * single "now" is handed to every card, whether it is made here or by the history helper, so all
 * windows end at the same moment.
 */
#include "features/insights/fleet_overview.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/analytics/repo_reports.hpp"
#include "features/insights/dora_history.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/hot_cold_history.hpp"

namespace qm::insights {
namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// Tests against the room left before adding, because the unsigned sum itself would wrap: kMax - 1
// plus 5 gives kMax, not 3.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return a > kMax - b ? kMax : a + b; }

// The last component when it is a plain UTF-8 name ("app" for "/projects/app/"), else the path.
std::string card_name(const std::string& path) {
    std::filesystem::path p(path);
    // A trailing slash leaves the path without a filename, so "/projects/app/" steps up to
    // "/projects/app" and yields "app". The root is left alone; its empty last component makes the
    // function return the path itself.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    const std::string last = p.filename().string();
    if (last.empty() || last == "." || last == ".." || !utf8::is_valid(last)) return path;
    return last;
}

// What `compute` yields, or nothing when it fails.
template <class F>
auto attempt(F compute) -> std::optional<decltype(compute())> {
    // Catches what derives from std::exception, which is what lets fleet_card go on to its next
    // figure.
    try {
        return compute();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

RepoCard fleet_card(const std::string& repo_path, std::uint32_t window_days, std::int64_t now) {
    RepoCard card;
    card.repo_path = repo_path;
    card.name = card_name(repo_path);
    // Widened to 64 bits before multiplying, since a 32-bit product would wrap above 49,710 days.
    const std::int64_t window_secs = std::int64_t{std::max<std::uint32_t>(window_days, 1)} * 86'400;
    if (auto trend = attempt([&] {
            return analytics::trend_series(repo_path, analytics::Granularity::week, window_secs, std::nullopt, now);
        })) {
        card.commits_window = trend->total_commits;
        card.additions_window = trend->total_additions;
        card.deletions_window = trend->total_deletions;
    }
    if (auto health = attempt([&] {
            analytics::HealthInputs2 inputs;
            // Read inside the same attempt as the score, so a failure here leaves both score and
            // grade absent.
            inputs.doc_freshness_days = analytics::health_git_signals(repo_path, now);
            return analytics::health_score(repo_path, inputs, now);
        })) {
        card.health_score = health->total;
        card.health_grade = health->grade;
    }
    // The hottest file is looked for over at least 7 days, so a window of 1 day still searches a
    // week while the other figures keep the shorter window.
    if (auto hot = attempt([&] { return hottest_file_from_git(repo_path, std::max<std::uint32_t>(window_days, 7), now); }))
        card.hot_top_file = *hot;
    if (auto dora = attempt([&] { return dora_metrics_from_git(repo_path, window_days, now); })) {
        card.deployment_frequency_per_day = dora->deployment_frequency_per_day;
        card.change_failure_rate = dora->change_failure_rate;
    }
    return card;
}

GlobalAnalytics fleet_roll_up(std::vector<RepoCard> cards) {
    GlobalAnalytics g;
    g.repos = static_cast<std::uint32_t>(std::min<std::size_t>(cards.size(), kMax));
    // The starting values let the first score below kMax become the worst and the first above 0
    // the best. The strict comparisons keep the earlier card on a tie: 70, 90, 70 gives the first
    // 70 as worst, 90 as best and a mean of 230 / 3, about 76.67.
    std::uint32_t health_sum = 0, health_count = 0, best = 0, worst = kMax;
    for (const RepoCard& c : cards) {
        g.total_commits_window = saturating_add(g.total_commits_window, c.commits_window);
        g.total_additions_window = saturating_add(g.total_additions_window, c.additions_window);
        g.total_deletions_window = saturating_add(g.total_deletions_window, c.deletions_window);
        // The card's commits and lines are already in the totals; without a score it stays out of
        // the mean, best and worst.
        if (!c.health_score) continue;
        const std::uint32_t total = *c.health_score;
        health_sum = saturating_add(health_sum, total);
        health_count = saturating_add(health_count, 1);
        if (total > best) {
            best = total;
            g.best_health_repo = c.repo_path;
            g.best_health_score = total;
        }
        if (total < worst) {
            worst = total;
            g.worst_health_repo = c.repo_path;
            g.worst_health_score = total;
        }
    }
    g.mean_health_score = health_count == 0 ? 0.0f : static_cast<float>(health_sum) / static_cast<float>(health_count);
    // Moved only now, as the loop above still reads the cards.
    g.per_repo = std::move(cards);
    return g;
}

GlobalAnalytics fleet_overview(const std::vector<std::string>& repo_paths, std::uint32_t window_days, std::int64_t now) {
    std::vector<RepoCard> cards;
    cards.reserve(repo_paths.size());
    for (const std::string& path : repo_paths) {
        // The local fallback must use the same window and time as the JSON arguments, so that a
        // card does not depend on which process made it. A helper failure is not caught here and
        // ends the whole overview.
        cards.push_back(from_history_helper<RepoCard>(path, kFleetCardJob, {{"window_days", window_days}, {"now", now}},
                                                      [&] { return fleet_card(path, window_days, now); }));
    }
    return fleet_roll_up(std::move(cards));
}

}  // namespace qm::insights
