/*
 * Declares the plain data of several insight reports, each struct paired with a constexpr
 * record_fields that maps its members to named keys. The record code picks the overload by pointer
 * type, and a nested row such as a RepoCard inside GlobalAnalytics is described by its own
 * overload. Members held in std::optional are listed with opt and the others with req. A new
 * member therefore has to be added in both places, or it will exist in memory but not in the JSON.
 */
#pragma once
// The insight reports the insight commands answer and read back from their caches: who carries
// a repository (bus factor and its contributor rows), the fleet-wide view with one card per
// repository, the health inputs the user supplies, the commit timeline's buckets and the
// reviewer candidates of the reviewer suggestions.
//
// Every key is written every time; a 32-bit float that is not finite is written as null (the
// JSON writer's rule), an absent value as null. Readers skip keys they do not know, so a cache
// written by a newer build still reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/analytics/report_records.hpp"

namespace qm::insights {

// One contributor's line in a BusFactorReport, which holds these rows in its contributors list.
struct ContributorRow {
    std::string author;
    std::string email;
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::int64_t first_ts = 0;
    std::int64_t last_ts = 0;
    float share_pct = 0;

    // Compares every member, the floats by exact value, so a row holding a NaN is not equal even
    // to itself.
    bool operator==(const ContributorRow&) const = default;
};

// The unnamed pointer only selects the overload by type and is not read, so the fields can be
// described without an instance.
constexpr auto record_fields(const ContributorRow*) {
    using namespace records;
    using R = ContributorRow;
    // The key texts are the stored form and are independent of the member names. Renaming a member
    // changes only its &R:: entry, while renaming a key changes what is written and what an
    // existing cache can be matched against.
    return record<R>("ContributorRow",
                     req("author", &R::author),
                     req("email", &R::email),
                     req("commits", &R::commits),
                     req("additions", &R::additions),
                     req("deletions", &R::deletions),
                     req("first_ts", &R::first_ts),
                     req("last_ts", &R::last_ts),
                     req("share_pct", &R::share_pct));
}

// The answer of the bus factor command. The window and cutoff are kept beside the results, so a
// stored report shows which settings it was made with.
struct BusFactorReport {
    std::string repo_path;
    std::uint32_t window_days = 0;
    std::uint32_t total_commits = 0;
    std::vector<ContributorRow> contributors;
    std::uint32_t bus_factor = 0;
    // A percentage, not a fraction: the command defaults it to 50 and clamps it to 1..99.
    float bus_factor_cutoff_pct = 0;
    float gini = 0;
    float top1_share_pct = 0;
    float top3_share_pct = 0;

    bool operator==(const BusFactorReport&) const = default;
};

constexpr auto record_fields(const BusFactorReport*) {
    using namespace records;
    using R = BusFactorReport;
    // A member left out of this list is still compared by operator== but is not written, so a
    // report read back could differ from the one stored.
    return record<R>("BusFactorReport",
                     req("repo_path", &R::repo_path),
                     req("window_days", &R::window_days),
                     req("total_commits", &R::total_commits),
                     req("contributors", &R::contributors),
                     req("bus_factor", &R::bus_factor),
                     req("bus_factor_cutoff_pct", &R::bus_factor_cutoff_pct),
                     req("gini", &R::gini),
                     req("top1_share_pct", &R::top1_share_pct),
                     req("top3_share_pct", &R::top3_share_pct));
}

// One repository of the fleet view; what could not be computed for it is absent.
struct RepoCard {
    std::string repo_path;
    // The last component of repo_path when that is a usable UTF-8 name, else the whole path. Two
    // repositories can share it, so repo_path is what tells cards apart.
    std::string name;
    // Score and grade come from one computation, so fleet_card sets both or neither.
    std::optional<std::uint32_t> health_score;
    std::optional<std::string> health_grade;
    // These three counters are not optional: they stay 0 when the trend cannot be computed, just
    // as for a window without commits.
    std::uint32_t commits_window = 0;
    std::uint32_t additions_window = 0;
    std::uint32_t deletions_window = 0;
    // Searched over at least 7 days, so it can name a file that did not change within a shorter
    // window.
    std::optional<std::string> hot_top_file;
    // Set together with change_failure_rate from one DORA estimate. Absent means that estimate
    // failed; a repository without deployments has 0 instead.
    std::optional<float> deployment_frequency_per_day;
    std::optional<float> change_failure_rate;
    std::optional<std::uint32_t> large_files_over_threshold;

    bool operator==(const RepoCard&) const = default;
};

constexpr auto record_fields(const RepoCard*) {
    using namespace records;
    using R = RepoCard;
    return record<R>("RepoCard",
                     req("repo_path", &R::repo_path),
                     req("name", &R::name),
                     opt("health_score", &R::health_score),
                     opt("health_grade", &R::health_grade),
                     req("commits_window", &R::commits_window),
                     req("additions_window", &R::additions_window),
                     req("deletions_window", &R::deletions_window),
                     opt("hot_top_file", &R::hot_top_file),
                     opt("deployment_frequency_per_day", &R::deployment_frequency_per_day),
                     opt("change_failure_rate", &R::change_failure_rate),
                     opt("large_files_over_threshold", &R::large_files_over_threshold));
}

// The result of fleet_roll_up. Sums are held at the 32-bit maximum instead of wrapping, and cards
// without a health score count in repos and the sums only.
struct GlobalAnalytics {
    std::uint32_t repos = 0;
    std::uint32_t total_commits_window = 0;
    std::uint32_t total_additions_window = 0;
    std::uint32_t total_deletions_window = 0;
    // The mean over the cards that have a score, not over repos: scores of 60 and 80 in a fleet of
    // three give 70. It is 0 when no card has one.
    float mean_health_score = 0;
    std::optional<std::string> worst_health_repo;
    // Meaningful only when worst_health_repo is present; without any score it keeps this 0, which
    // is also a possible real score.
    std::uint32_t worst_health_score = 0;
    // Absent when no score is above 0, so a fleet whose scores are all 0 has a worst repository
    // but no best one.
    std::optional<std::string> best_health_repo;
    std::uint32_t best_health_score = 0;
    std::uint32_t repos_with_lfs_suggestions = 0;
    // In the order the cards were given to the roll-up, not ranked by health.
    std::vector<RepoCard> per_repo;

    bool operator==(const GlobalAnalytics&) const = default;
};

// The per_repo entry relies on the RepoCard overload above, so a change to the card's keys changes
// this report's JSON too.
constexpr auto record_fields(const GlobalAnalytics*) {
    using namespace records;
    using R = GlobalAnalytics;
    return record<R>("GlobalAnalytics",
                     req("repos", &R::repos),
                     req("total_commits_window", &R::total_commits_window),
                     req("total_additions_window", &R::total_additions_window),
                     req("total_deletions_window", &R::total_deletions_window),
                     req("mean_health_score", &R::mean_health_score),
                     opt("worst_health_repo", &R::worst_health_repo),
                     req("worst_health_score", &R::worst_health_score),
                     opt("best_health_repo", &R::best_health_repo),
                     req("best_health_score", &R::best_health_score),
                     req("repos_with_lfs_suggestions", &R::repos_with_lfs_suggestions),
                     req("per_repo", &R::per_repo));
}

using analytics::HealthInputs2;

// One bucket of the commit timeline, which is built from the commits read under the command's
// limit. A bucket therefore covers the commits that were read, which in a long history may be
// fewer than the period holds.
struct TimelineBucket {
    std::string key;
    std::int64_t start_ts = 0;
    std::int64_t end_ts = 0;
    std::uint32_t count = 0;
    std::vector<std::string> authors;
    // Written as null when absent, so a reader has to allow for a bucket without a top author.
    std::optional<std::string> top_author;

    bool operator==(const TimelineBucket&) const = default;
};

constexpr auto record_fields(const TimelineBucket*) {
    using namespace records;
    using R = TimelineBucket;
    return record<R>("TimelineBucket",
                     req("key", &R::key),
                     req("start_ts", &R::start_ts),
                     req("end_ts", &R::end_ts),
                     req("count", &R::count),
                     req("authors", &R::authors),
                     opt("top_author", &R::top_author));
}

}  // namespace qm::insights
