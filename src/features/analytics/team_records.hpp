#pragma once
// The results of the team analytics: cycle-time summaries, churn per file, velocity per ISO week,
// the commit roll-up across repositories, the merge risk of a change, the branch estimate and the
// written report. Written only, keys in declaration order; 32-bit floats in their shortest form.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::analytics {

// A summary of durations in hours: mean, and median and 90th percentile by nearest rank.
struct CycleStats {
    std::uint32_t samples = 0;
    float avg_hours = 0;
    float p50_hours = 0;
    float p90_hours = 0;

    bool operator==(const CycleStats&) const = default;
};

constexpr auto record_fields(const CycleStats*) {
    using namespace records;
    using R = CycleStats;
    return record<R>("CycleStats", req("samples", &R::samples), req("avg_hours", &R::avg_hours),
                     req("p50_hours", &R::p50_hours), req("p90_hours", &R::p90_hours));
}

struct FileChurn {
    std::string file;  // as the numstat line gives it
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;

    bool operator==(const FileChurn&) const = default;
};

constexpr auto record_fields(const FileChurn*) {
    using namespace records;
    using R = FileChurn;
    return record<R>("FileChurn", req("file", &R::file), req("commits", &R::commits),
                     req("additions", &R::additions), req("deletions", &R::deletions));
}

struct VelocityWeek {
    std::string week;  // ISO week "2025-W07"
    std::uint32_t commits = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;

    bool operator==(const VelocityWeek&) const = default;
};

constexpr auto record_fields(const VelocityWeek*) {
    using namespace records;
    using R = VelocityWeek;
    return record<R>("VelocityWeek", req("week", &R::week), req("commits", &R::commits),
                     req("additions", &R::additions), req("deletions", &R::deletions));
}

struct AuthorCommits {
    std::string author;
    std::uint32_t commits = 0;

    bool operator==(const AuthorCommits&) const = default;
};

constexpr auto record_fields(const AuthorCommits*) {
    using namespace records;
    using R = AuthorCommits;
    return record<R>("AuthorCommits", req("author", &R::author), req("commits", &R::commits));
}

struct TeamRollup {
    std::uint32_t total_repos = 0;
    std::uint32_t total_commits_30d = 0;
    std::uint32_t active_authors = 0;
    std::vector<AuthorCommits> per_author;  // most commits first

    bool operator==(const TeamRollup&) const = default;
};

constexpr auto record_fields(const TeamRollup*) {
    using namespace records;
    using R = TeamRollup;
    return record<R>("TeamRollup", req("total_repos", &R::total_repos),
                     req("total_commits_30d", &R::total_commits_30d), req("active_authors", &R::active_authors),
                     req("per_author", &R::per_author));
}

struct RiskSummary {
    std::uint32_t files_changed = 0;
    std::uint32_t lines_added = 0;
    std::uint32_t lines_removed = 0;
    std::uint8_t score = 0;  // 0 to 100
    std::string level;       // "low", "medium" or "high"
    std::string explanation;

    bool operator==(const RiskSummary&) const = default;
};

constexpr auto record_fields(const RiskSummary*) {
    using namespace records;
    using R = RiskSummary;
    return record<R>("RiskSummary", req("files_changed", &R::files_changed), req("lines_added", &R::lines_added),
                     req("lines_removed", &R::lines_removed), req("score", &R::score), req("level", &R::level),
                     req("explanation", &R::explanation));
}

struct BranchEstimate {
    std::string branch;
    std::uint32_t sample_size = 0;
    float avg_days_to_merge = 0;
    float p50_days = 0;
    float p90_days = 0;
    std::string note;

    bool operator==(const BranchEstimate&) const = default;
};

constexpr auto record_fields(const BranchEstimate*) {
    using namespace records;
    using R = BranchEstimate;
    return record<R>("BranchEstimate", req("branch", &R::branch), req("sample_size", &R::sample_size),
                     req("avg_days_to_merge", &R::avg_days_to_merge), req("p50_days", &R::p50_days),
                     req("p90_days", &R::p90_days), req("note", &R::note));
}

struct ReportExportResult {
    std::string path;         // as the request named it
    std::uint64_t bytes = 0;  // the written file's size

    bool operator==(const ReportExportResult&) const = default;
};

constexpr auto record_fields(const ReportExportResult*) {
    using namespace records;
    using R = ReportExportResult;
    return record<R>("ReportExportResult", req("path", &R::path), req("bytes", &R::bytes));
}

}  // namespace qm::analytics
