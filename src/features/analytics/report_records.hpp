#pragma once
// The reports the analytics compute from a repository's history and working folder, which the
// repository insights keep in their cache and send to the window: large files, the health score
// (with the inputs a caller supplies), the DORA metrics, the activity trend, the weekly
// comparison and the hot and cold files. Each is written compactly, keys in declaration order,
// and read back by its own reader (records::from_json). Every field is required unless it is a
// std::optional; no field checks a relation to another. Time stamps are Unix seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::analytics {

// ---- large files ----

struct LargeFileEntry {
    std::string rel_path;
    std::uint64_t size_bytes = 0;
    std::optional<std::string> extension;  // without the dot; none when the name has none
    bool is_binary = false;
    bool suggest_lfs = false;
    std::optional<std::string> suggested_lfs_pattern;  // "*.{extension}"
    std::int64_t modified_ts = 0;

    bool operator==(const LargeFileEntry&) const = default;
};

constexpr auto record_fields(const LargeFileEntry*) {
    using namespace records;
    using R = LargeFileEntry;
    return record<R>("LargeFileEntry", req("rel_path", &R::rel_path), req("size_bytes", &R::size_bytes),
                     opt("extension", &R::extension), req("is_binary", &R::is_binary),
                     req("suggest_lfs", &R::suggest_lfs), opt("suggested_lfs_pattern", &R::suggested_lfs_pattern),
                     req("modified_ts", &R::modified_ts));
}

struct LargeFilesReport {
    std::string repo_path;
    std::uint64_t threshold_bytes = 0;
    std::uint32_t scanned_files = 0;
    std::uint32_t binary_count = 0;
    std::uint32_t over_threshold_count = 0;
    std::uint64_t total_size_bytes = 0;
    std::vector<LargeFileEntry> entries;  // the largest files, at most the command's limit

    bool operator==(const LargeFilesReport&) const = default;
};

constexpr auto record_fields(const LargeFilesReport*) {
    using namespace records;
    using R = LargeFilesReport;
    return record<R>("LargeFilesReport", req("repo_path", &R::repo_path), req("threshold_bytes", &R::threshold_bytes),
                     req("scanned_files", &R::scanned_files), req("binary_count", &R::binary_count),
                     req("over_threshold_count", &R::over_threshold_count),
                     req("total_size_bytes", &R::total_size_bytes), req("entries", &R::entries));
}

// ---- health score ----

struct HealthDimension {
    std::string id;
    std::string label;
    std::uint32_t score = 0;
    std::uint32_t max = 0;
    std::string note;

    bool operator==(const HealthDimension&) const = default;
};

constexpr auto record_fields(const HealthDimension*) {
    using namespace records;
    using R = HealthDimension;
    return record<R>("HealthDimension", req("id", &R::id), req("label", &R::label), req("score", &R::score),
                     req("max", &R::max), req("note", &R::note));
}

struct HealthScore {
    std::string repo_path;
    std::uint32_t total = 0;
    std::string grade;  // "A", "B", "C", "D" or "F"
    std::vector<HealthDimension> dimensions;

    bool operator==(const HealthScore&) const = default;
};

constexpr auto record_fields(const HealthScore*) {
    using namespace records;
    using R = HealthScore;
    return record<R>("HealthScore", req("repo_path", &R::repo_path), req("total", &R::total), req("grade", &R::grade),
                     req("dimensions", &R::dimensions));
}

// ---- DORA metrics ----

// The four tiers are written "Elite", "High", "Medium", "Low" or "Unknown" and read as any text.
struct DoraMetrics {
    std::string repo_path;
    std::uint32_t window_days = 0;
    float deployment_frequency_per_day = 0;
    std::uint32_t deployment_count = 0;
    std::uint64_t lead_time_median_secs = 0;
    std::uint64_t mttr_median_secs = 0;
    float change_failure_rate = 0;  // 0 to 1
    std::uint32_t change_failure_count = 0;
    std::uint32_t total_commits = 0;
    std::string tier_deployment_frequency;
    std::string tier_lead_time;
    std::string tier_mttr;
    std::string tier_change_failure;

    bool operator==(const DoraMetrics&) const = default;
};

constexpr auto record_fields(const DoraMetrics*) {
    using namespace records;
    using R = DoraMetrics;
    return record<R>("DoraMetrics", req("repo_path", &R::repo_path), req("window_days", &R::window_days),
                     req("deployment_frequency_per_day", &R::deployment_frequency_per_day),
                     req("deployment_count", &R::deployment_count),
                     req("lead_time_median_secs", &R::lead_time_median_secs),
                     req("mttr_median_secs", &R::mttr_median_secs), req("change_failure_rate", &R::change_failure_rate),
                     req("change_failure_count", &R::change_failure_count), req("total_commits", &R::total_commits),
                     req("tier_deployment_frequency", &R::tier_deployment_frequency),
                     req("tier_lead_time", &R::tier_lead_time), req("tier_mttr", &R::tier_mttr),
                     req("tier_change_failure", &R::tier_change_failure));
}

// ---- activity trend and weekly comparison ----

struct TrendPoint {
    std::int64_t bucket_start_ts = 0;
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::uint32_t authors_unique = 0;

    bool operator==(const TrendPoint&) const = default;
};

constexpr auto record_fields(const TrendPoint*) {
    using namespace records;
    using R = TrendPoint;
    return record<R>("TrendPoint", req("bucket_start_ts", &R::bucket_start_ts), req("commits", &R::commits),
                     req("additions", &R::additions), req("deletions", &R::deletions),
                     req("authors_unique", &R::authors_unique));
}

struct AuthorRow {
    std::string author;  // "anonymous" when a commit carries none
    std::string email;
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::int64_t first_ts = 0;
    std::int64_t last_ts = 0;

    bool operator==(const AuthorRow&) const = default;
};

constexpr auto record_fields(const AuthorRow*) {
    using namespace records;
    using R = AuthorRow;
    return record<R>("AuthorRow", req("author", &R::author), req("email", &R::email), req("commits", &R::commits),
                     req("additions", &R::additions), req("deletions", &R::deletions), req("first_ts", &R::first_ts),
                     req("last_ts", &R::last_ts));
}

struct TrendSeries {
    std::string repo_path;
    std::string bucket;  // "day", "week" or "month"
    std::vector<TrendPoint> points;
    std::vector<AuthorRow> authors;
    std::uint32_t total_commits = 0;
    std::uint32_t total_additions = 0;
    std::uint32_t total_deletions = 0;

    bool operator==(const TrendSeries&) const = default;
};

constexpr auto record_fields(const TrendSeries*) {
    using namespace records;
    using R = TrendSeries;
    return record<R>("TrendSeries", req("repo_path", &R::repo_path), req("bucket", &R::bucket),
                     req("points", &R::points), req("authors", &R::authors), req("total_commits", &R::total_commits),
                     req("total_additions", &R::total_additions), req("total_deletions", &R::total_deletions));
}

struct CompareWindow {
    std::string label;  // "this_week" or "last_week"
    std::int64_t start_ts = 0;
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::uint32_t authors_unique = 0;

    bool operator==(const CompareWindow&) const = default;
};

constexpr auto record_fields(const CompareWindow*) {
    using namespace records;
    using R = CompareWindow;
    return record<R>("CompareWindow", req("label", &R::label), req("start_ts", &R::start_ts),
                     req("commits", &R::commits), req("additions", &R::additions), req("deletions", &R::deletions),
                     req("authors_unique", &R::authors_unique));
}

struct CompareLastWeek {
    std::string repo_path;
    CompareWindow this_week;
    CompareWindow last_week;
    std::int32_t delta_commits = 0;  // this week's minus last week's
    std::int32_t delta_additions = 0;
    std::int32_t delta_deletions = 0;

    bool operator==(const CompareLastWeek&) const = default;
};

constexpr auto record_fields(const CompareLastWeek*) {
    using namespace records;
    using R = CompareLastWeek;
    return record<R>("CompareLastWeek", req("repo_path", &R::repo_path), req("this_week", &R::this_week),
                     req("last_week", &R::last_week), req("delta_commits", &R::delta_commits),
                     req("delta_additions", &R::delta_additions), req("delta_deletions", &R::delta_deletions));
}

// ---- hot and cold files ----

struct HotFile {
    std::string path;  // relative to the repository's root
    std::uint32_t touches = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::int64_t last_touched_ts = 0;
    std::vector<std::string> authors;

    bool operator==(const HotFile&) const = default;
};

constexpr auto record_fields(const HotFile*) {
    using namespace records;
    using R = HotFile;
    return record<R>("HotFile", req("path", &R::path), req("touches", &R::touches), req("additions", &R::additions),
                     req("deletions", &R::deletions), req("last_touched_ts", &R::last_touched_ts),
                     req("authors", &R::authors));
}

// Unlike a hot file's, the last change of a cold file may be unknown; it still needs its element
// (null) in the array form.
struct ColdFile {
    std::string path;
    std::optional<std::int64_t> last_touched_ts;
    std::int64_t days_cold = 0;

    bool operator==(const ColdFile&) const = default;
};

constexpr auto record_fields(const ColdFile*) {
    using namespace records;
    using R = ColdFile;
    return record<R>("ColdFile", req("path", &R::path), opt("last_touched_ts", &R::last_touched_ts),
                     req("days_cold", &R::days_cold));
}

struct HotColdReport {
    std::string repo_path;
    std::uint32_t window_days = 0;
    std::vector<HotFile> hot;    // most changes first, then latest change first
    std::vector<ColdFile> cold;  // longest untouched first
    std::uint32_t scanned_commits = 0;
    std::uint32_t tracked_files = 0;

    bool operator==(const HotColdReport&) const = default;
};

constexpr auto record_fields(const HotColdReport*) {
    using namespace records;
    using R = HotColdReport;
    return record<R>("HotColdReport", req("repo_path", &R::repo_path), req("window_days", &R::window_days),
                     req("hot", &R::hot), req("cold", &R::cold), req("scanned_commits", &R::scanned_commits),
                     req("tracked_files", &R::tracked_files));
}

// What the user knows about a repository that history cannot tell; any of it may be missing.
struct HealthInputs2 {
    std::optional<std::string> build_status;
    std::optional<float> coverage_percent;
    std::optional<std::uint32_t> open_pr_count;
    std::optional<std::int64_t> oldest_open_pr_age_days;
    std::optional<std::uint32_t> security_findings_high;
    std::optional<std::uint32_t> security_findings_medium;
    std::optional<std::int64_t> doc_freshness_days;

    bool operator==(const HealthInputs2&) const = default;
};

constexpr auto record_fields(const HealthInputs2*) {
    using namespace records;
    using R = HealthInputs2;
    return record<R>("HealthInputs2",
                     opt("build_status", &R::build_status),
                     opt("coverage_percent", &R::coverage_percent),
                     opt("open_pr_count", &R::open_pr_count),
                     opt("oldest_open_pr_age_days", &R::oldest_open_pr_age_days),
                     opt("security_findings_high", &R::security_findings_high),
                     opt("security_findings_medium", &R::security_findings_medium),
                     opt("doc_freshness_days", &R::doc_freshness_days));
}

}  // namespace qm::analytics
