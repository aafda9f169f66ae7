#pragma once
// One view of how the backups stand: counters over destinations, jobs, mirrors and the newest
// manifest lines, a row per job (success rate, lag) and a row per destination (last attempt, last
// success, stale). Reads sync.toml, sync_jobs.toml and the manifest; writes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/config_records.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::sync {

inline constexpr std::size_t kHealthManifestScan = 5000;               // newest lines read
inline constexpr std::int64_t kHealthBytesWindowMs = 2'592'000'000;    // 30 days
inline constexpr std::int64_t kDestinationStaleAfterMs = 604'800'000;  // 7 days

struct SyncHealthTotals {
    std::uint32_t destination_count = 0;
    std::uint32_t job_count = 0;
    std::uint32_t mirror_count = 0;
    std::uint32_t active_job_count = 0;
    std::uint32_t paused_job_count = 0;
    std::uint32_t manifest_entry_count = 0;
    std::uint32_t manifest_ok_count = 0;
    std::uint32_t manifest_error_count = 0;
    std::uint64_t bytes_last_30d = 0;
    std::uint32_t success_rate_pct = 0;

    bool operator==(const SyncHealthTotals&) const = default;
};

constexpr auto record_fields(const SyncHealthTotals*) {
    using namespace records;
    using R = SyncHealthTotals;
    return record<R>("SyncHealthTotals", req("destination_count", &R::destination_count),
                     req("job_count", &R::job_count), req("mirror_count", &R::mirror_count),
                     req("active_job_count", &R::active_job_count), req("paused_job_count", &R::paused_job_count),
                     req("manifest_entry_count", &R::manifest_entry_count),
                     req("manifest_ok_count", &R::manifest_ok_count),
                     req("manifest_error_count", &R::manifest_error_count),
                     req("bytes_last_30d", &R::bytes_last_30d), req("success_rate_pct", &R::success_rate_pct));
}

struct JobHealthRow {
    std::string job_id;
    std::string display_name;
    std::string repo_path;
    EngineKind engine = EngineKind::bundle;
    SyncJobState state = SyncJobState::active;
    std::optional<std::int64_t> last_run_ms;
    std::optional<bool> last_ok;
    std::optional<std::string> last_error;
    std::uint64_t run_count = 0;
    std::uint64_t failure_count = 0;
    std::uint32_t success_rate_pct = 0;
    std::optional<std::int64_t> lag_ms;  // only after a successful last run
    std::uint64_t bytes_last_run = 0;
    bool paused = false;

    bool operator==(const JobHealthRow&) const = default;
};

constexpr auto record_fields(const JobHealthRow*) {
    using namespace records;
    using R = JobHealthRow;
    return record<R>("JobHealthRow", req("job_id", &R::job_id), req("display_name", &R::display_name),
                     req("repo_path", &R::repo_path), req("engine", &R::engine), req("state", &R::state),
                     opt("last_run_ms", &R::last_run_ms), opt("last_ok", &R::last_ok),
                     opt("last_error", &R::last_error), req("run_count", &R::run_count),
                     req("failure_count", &R::failure_count), req("success_rate_pct", &R::success_rate_pct),
                     opt("lag_ms", &R::lag_ms), req("bytes_last_run", &R::bytes_last_run), req("paused", &R::paused));
}

struct DestinationHealthRow {
    std::string destination_id;
    std::string display_name;
    std::string kind;  // wire name
    std::optional<std::int64_t> last_ok_ts;       // the newest ok line of the destination
    std::optional<std::int64_t> last_attempt_ts;  // its newest line
    bool stale = true;

    bool operator==(const DestinationHealthRow&) const = default;
};

constexpr auto record_fields(const DestinationHealthRow*) {
    using namespace records;
    using R = DestinationHealthRow;
    return record<R>("DestinationHealthRow", req("destination_id", &R::destination_id),
                     req("display_name", &R::display_name), req("kind", &R::kind), opt("last_ok_ts", &R::last_ok_ts),
                     opt("last_attempt_ts", &R::last_attempt_ts), req("stale", &R::stale));
}

struct SyncHealthSummary {
    SyncHealthTotals totals;
    std::vector<JobHealthRow> jobs;
    std::vector<DestinationHealthRow> destinations;

    bool operator==(const SyncHealthSummary&) const = default;
};

constexpr auto record_fields(const SyncHealthSummary*) {
    using namespace records;
    using R = SyncHealthSummary;
    return record<R>("SyncHealthSummary", req("totals", &R::totals), req("jobs", &R::jobs),
                     req("destinations", &R::destinations));
}

// (total - min(failures, total)) * 100 / total, rounded down; 0 for no total.
std::uint32_t success_percentage(std::uint64_t total, std::uint64_t failures);

// The summary at `now_ms` over `entries` (manifest lines oldest first, as read).
SyncHealthSummary summarize_sync_health(const SyncConfig& config, const SyncJobsFile& jobs,
                                        const std::vector<ManifestEntry>& entries, std::int64_t now_ms);

// The summary now, over the stores on disk and the newest kHealthManifestScan manifest lines.
// Throws the stores' AppError.
SyncHealthSummary sync_health_summary();

}  // namespace qm::sync
