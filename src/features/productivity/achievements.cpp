/*
 * Derives achievements and a daily streak from the HEAD history of the given repositories.
 * scan_achievements and compute_cross_repo_streak do the counting and store nothing; the evaluate
 * and recompute wrappers pass their results to the suite store, and the list and get functions
 * read the stored values back without walking any history.
 */
#include "features/productivity/achievements.hpp"

#include <set>

#include <fmt/format.h>

#include "features/productivity/suite_records.hpp"
#include "features/productivity/year_in_git.hpp"
#include "git/head_walk.hpp"

namespace qm::productivity {

std::vector<AchievementCandidate> scan_achievements(const std::vector<std::string>& repo_paths) {
    std::uint64_t total = 0;
    std::uint32_t active_repos = 0;
    bool any_commit = false;
    bool signed_commit = false;
    std::set<std::string> authors;
    for (const std::string& path : repo_paths) {
        std::uint32_t counted = 0;
        git::walk_head_history(path, {}, [&](const git::WalkedCommit& c) {
            ++total;
            any_commit = true;
            if (c.author_name) authors.insert(*c.author_name);
            if (!signed_commit) signed_commit = c.has_signature_header();
            // The commit is counted before the test, so a repository of 5000 commits adds exactly
            // 1001 to the total. That bound lets a single repository pass the 1000 mark below, and
            // the displayed total is the bounded sum.
            if (++counted >= kAchievementCommitsPerRepo) return git::WalkControl::stop;
            return git::WalkControl::next;
        });
        if (counted > 0) ++active_repos;
    }

    std::vector<AchievementCandidate> out;
    const std::string total_text = fmt::format("Total: {}", total);
    if (any_commit) out.push_back({"first_commit", "First commit logged", std::nullopt});
    // The thresholds are independent: a total of 1500 earns both this entry and the next.
    if (total >= 100) out.push_back({"hundred_commits", "100 commits across your repos", total_text});
    if (total >= 1000) out.push_back({"thousand_commits", "1000 commits across your repos", total_text});
    if (signed_commit) out.push_back({"first_signed", "First GPG-signed commit", std::nullopt});
    if (active_repos >= 10) out.push_back({"ten_repos_active", "10 active repos in your portfolio", std::nullopt});
    if (authors.size() >= 5) out.push_back({"five_collaborators", "Worked with 5 unique authors", std::nullopt});
    return out;
}

CrossRepoStreak compute_cross_repo_streak(const std::vector<std::string>& repo_paths, std::int64_t now_s) {
    const std::int64_t lower = now_s - kStreakLookbackSeconds;
    std::set<std::int64_t> days;  // days since the epoch
    for (const std::string& path : repo_paths) {
        git::walk_head_history(path, {}, [&](const git::WalkedCommit& c) {
            if (c.time < lower) return git::WalkControl::stop;
            // The set merges commits of the same UTC day across repositories, so a day counts once
            // however many commits it has.
            days.insert(*parse_utc_day(utc_day(c.time)));
            return git::WalkControl::next;
        });
    }
    const std::int64_t today = *parse_utc_day(utc_day(now_s));
    const std::int64_t yesterday = *parse_utc_day(utc_day(now_s - 86'400));
    // Ending on yesterday keeps a streak alive before today's first commit. With commits on days
    // 100, 101 and 102 and today being 103, the anchor is 102 and the loop counts back to 100,
    // giving 3. With neither day present the result is 0 days and no last day.
    std::int64_t anchor = 0;
    if (days.contains(today)) anchor = today;
    else if (days.contains(yesterday)) anchor = yesterday;
    else return {};

    std::uint32_t streak = 1;
    for (std::int64_t day = anchor - 1; days.contains(day) && streak < kMaxStreakDays; --day) ++streak;
    return {streak, utc_day(anchor * 86'400)};
}

std::vector<CrossRepoAchievement> cross_repo_achievements_evaluate(const std::vector<std::string>& repo_paths) {
    return suite_achievements_merge(scan_achievements(repo_paths));
}

std::vector<CrossRepoAchievement> cross_repo_achievements_list() { return productivity_suite_snapshot().achievements; }

CrossRepoStreak cross_repo_streak_recompute(const std::vector<std::string>& repo_paths) {
    CrossRepoStreak streak = compute_cross_repo_streak(repo_paths, suite_now_ms() / 1000);
    // A streak of 0 is stored too and replaces the earlier value.
    suite_streak_set(streak.days, streak.last_day);
    return streak;
}

CrossRepoStreak cross_repo_streak_get() {
    ProductivitySuiteStore store = productivity_suite_snapshot();
    return {store.streak_days, store.streak_last_day};
}

}  // namespace qm::productivity
