#pragma once
// Snapshot retention: per-repository policies of which recorded backups are worth keeping, and a
// preview of a policy over the newest manifest entries. The preview deletes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::backup {

struct RetentionDecision {
    sync::ManifestEntry entry;
    bool keep = false;
    std::string bucket;  // "last_n", "recent_days", "daily", "weekly", "monthly", "yearly" or "drop"

    bool operator==(const RetentionDecision&) const = default;
};

constexpr auto record_fields(const RetentionDecision*) {
    using namespace records;
    using R = RetentionDecision;
    return record<R>("RetentionDecision", req("entry", &R::entry), req("keep", &R::keep), req("bucket", &R::bucket));
}

struct RetentionPreview {
    std::string repo_path;
    std::uint32_t kept = 0;
    std::uint32_t dropped = 0;
    std::vector<RetentionDecision> decisions;

    bool operator==(const RetentionPreview&) const = default;
};

constexpr auto record_fields(const RetentionPreview*) {
    using namespace records;
    using R = RetentionPreview;
    return record<R>("RetentionPreview", req("repo_path", &R::repo_path), req("kept", &R::kept),
                     req("dropped", &R::dropped), req("decisions", &R::decisions));
}

// The policy of a repository without one of its own: 7 daily, 4 weekly, 12 monthly, 5 yearly.
RetentionPolicy default_retention_policy(const std::string& repo_path);

// The calendar keys of an instant, in UTC. An instant outside the calendar's range takes `now_ms`.
struct SnapshotDate {
    std::int32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    std::int32_t iso_year = 0;  // the ISO 8601 week-numbering year
    std::uint32_t iso_week = 0;

    bool operator==(const SnapshotDate&) const = default;
};
SnapshotDate snapshot_date(std::int64_t ts_ms, std::int64_t now_ms);

// Decides every entry of `repo_path` (byte for byte) among `entries`, which come newest first, so
// "last_n" and each calendar bucket keep the newest snapshots. Entries of other repositories are
// not examined.
RetentionPreview preview_retention(const RetentionPolicy& policy, const std::string& repo_path,
                                   const std::vector<sync::ManifestEntry>& entries, std::int64_t now_ms);

// Store operations; set refuses a blank repo_path ("repo_path required", Invalid) before the
// store is read and answers the whole list as saved.
std::vector<RetentionPolicy> list_retention_policies();
std::vector<RetentionPolicy> set_retention_policy(const RetentionPolicy& policy);
// The preview over the newest 2,048 manifest entries with the stored policy (or the default).
RetentionPreview retention_preview_now(const std::string& repo_path);

}  // namespace qm::backup
