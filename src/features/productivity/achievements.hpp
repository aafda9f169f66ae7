#pragma once
// Achievements earned from the commit history of the repositories the caller names (kept for
// good once earned) and the current daily commit streak across them, both kept in the
// productivity-suite store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/suite_item_records.hpp"
#include "features/productivity/suite_store.hpp"

namespace qm::productivity {

struct CrossRepoStreak {
    std::uint32_t days = 0;
    std::optional<std::string> last_day;  // "%Y-%m-%d" UTC; none when days is 0

    bool operator==(const CrossRepoStreak&) const = default;
};

constexpr auto record_fields(const CrossRepoStreak*) {
    using namespace records;
    using R = CrossRepoStreak;
    return record<R>("CrossRepoStreak", req("days", &R::days), opt("last_day", &R::last_day));
}

// A repository adds at most this many commits to the achievement scan.
inline constexpr std::uint32_t kAchievementCommitsPerRepo = 1001;
// The streak looks back this far and reports at most kMaxStreakDays.
inline constexpr std::int64_t kStreakLookbackSeconds = 400LL * 86'400;
inline constexpr std::uint32_t kMaxStreakDays = 366;

// The achievements the history of the paths earns, in catalogue order. A commit is signed when
// its header (never its message) carries a signature.
std::vector<AchievementCandidate> scan_achievements(const std::vector<std::string>& repo_paths);

// The run of consecutive UTC days with commits that ends today or yesterday, as of `now_s`.
CrossRepoStreak compute_cross_repo_streak(const std::vector<std::string>& repo_paths, std::int64_t now_s);

// Scan, merge into the stored list and save; returns the whole list. Throws the save error.
std::vector<CrossRepoAchievement> cross_repo_achievements_evaluate(const std::vector<std::string>& repo_paths);
std::vector<CrossRepoAchievement> cross_repo_achievements_list();

// Recompute, store and save; returns the streak. Throws the save error.
CrossRepoStreak cross_repo_streak_recompute(const std::vector<std::string>& repo_paths);
CrossRepoStreak cross_repo_streak_get();

}  // namespace qm::productivity
