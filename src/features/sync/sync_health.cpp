/*
 * Condenses configuration, job records and manifest lines into one health summary.
 * sync_health_summary loads the three sources and reads the clock, then passes them to
 * summarize_sync_health, which works only on its arguments and so can be run with a fixed time.
 * Job rows rest on each job's own stored statistics, whereas the manifest totals and destination
 * rows see only the lines handed in, so the two can cover different spans.
 */
#include "features/sync/sync_health.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/platform/time_text.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/jobs_store.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync {
namespace {

// Clamps at the largest 32-bit value, where a plain cast would wrap to a small count.
std::uint32_t count32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// With total 3 and failures 1, good is 2 and 200 / 3 gives 66.
std::uint32_t success_percentage(std::uint64_t total, std::uint64_t failures) {
    if (total == 0) return 0;
    // The min keeps the unsigned subtraction from wrapping when more failures than runs are
    // recorded; the result is then 0 percent.
    std::uint64_t good = total - std::min(failures, total);
    // good <= total, so good * 100 / total <= 100; divide first where the product would overflow.
    if (good > std::numeric_limits<std::uint64_t>::max() / 100) return static_cast<std::uint32_t>(good / (total / 100));
    return static_cast<std::uint32_t>(good * 100 / total);
}

SyncHealthSummary summarize_sync_health(const SyncConfig& config, const SyncJobsFile& jobs,
                                        const std::vector<ManifestEntry>& entries, std::int64_t now_ms) {
    SyncHealthSummary summary;
    auto& totals = summary.totals;
    totals.destination_count = count32(config.destinations.size());
    totals.job_count = count32(jobs.sync_jobs.size());
    totals.mirror_count = count32(jobs.mirrors.size());
    for (const auto& job : jobs.sync_jobs) {
        if (job.state == SyncJobState::active) ++totals.active_job_count;
        if (job.state == SyncJobState::paused) ++totals.paused_job_count;
    }

    totals.manifest_entry_count = count32(entries.size());
    const std::int64_t window_start = now_ms - kHealthBytesWindowMs;
    for (const auto& entry : entries) {
        if (!entry.ok) continue;
        ++totals.manifest_ok_count;
        // A line exactly at the window's start still counts. Failed lines were skipped above, so
        // their bytes are not included.
        if (entry.ts >= window_start) totals.bytes_last_30d += entry.bytes;
    }
    totals.manifest_error_count = totals.manifest_entry_count - totals.manifest_ok_count;
    totals.success_rate_pct = success_percentage(totals.manifest_entry_count, totals.manifest_error_count);

    for (const auto& job : jobs.sync_jobs) {
        JobHealthRow row;
        row.job_id = job.id;
        row.display_name = job_display_label(job);
        row.repo_path = job.repo_path;
        row.engine = job.engine;
        row.state = job.state;
        row.last_run_ms = job.stats.last_run_ms;
        row.last_ok = job.stats.last_ok;
        row.last_error = job.stats.last_error;
        row.run_count = job.stats.run_count;
        row.failure_count = job.stats.failure_count;
        row.success_rate_pct = success_percentage(job.stats.run_count, job.stats.failure_count);
        // The comparison with true matters: last_ok is an optional, and testing it alone would
        // also accept a stored false. After a failed run the lag stays empty, even if earlier runs
        // succeeded.
        if (job.stats.last_run_ms && job.stats.last_ok == true) row.lag_ms = now_ms - *job.stats.last_run_ms;
        row.bytes_last_run = job.stats.bytes_last_run;
        row.paused = job.state == SyncJobState::paused;
        summary.jobs.push_back(std::move(row));
    }

    for (const auto& dest : config.destinations) {
        DestinationHealthRow row;
        row.destination_id = dest.id;
        row.display_name = dest.display_name;
        row.kind = std::string(kind_wire_name(dest.kind));
        // The newest lines are the ones that tell how the destination stands now.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->destination_id != dest.id) continue;
            // Walking backwards, the first match is the latest attempt and is kept; the search
            // then goes on past failures to the first success. Lines at 10 (ok), 20 (failed) and
            // 30 (failed) give last attempt 30 and last success 10.
            if (!row.last_attempt_ts) row.last_attempt_ts = it->ts;
            if (it->ok) {
                row.last_ok_ts = it->ts;
                break;
            }
        }
        // The empty case comes first, which also guards the dereference: no success among the
        // given lines means stale. A success exactly 604800000 ms old is not yet stale; one
        // millisecond more is.
        row.stale = !row.last_ok_ts || now_ms - *row.last_ok_ts > kDestinationStaleAfterMs;
        summary.destinations.push_back(std::move(row));
    }
    return summary;
}

SyncHealthSummary sync_health_summary() {
    SyncConfig config = load_sync_config();
    SyncJobsFile jobs = load_sync_jobs();
    // This limit also bounds the destination rows: a success older than the lines read counts as
    // none.
    auto entries = read_manifest_entries(kHealthManifestScan);
    auto now = time_text::unix_now_ms();
    return summarize_sync_health(config, jobs, entries, now);
}

}  // namespace qm::sync
