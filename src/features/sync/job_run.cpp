#include "features/sync/job_run.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/sync/jobs_store.hpp"

namespace qm::sync {
namespace {

const std::optional<std::string>* first_error(const SyncRunReport& report) {
    for (const DestinationOutcome& o : report.outcomes)
        if (o.error) return &o.error;
    return nullptr;
}

std::uint64_t report_bytes(const SyncRunReport& report) {
    std::uint64_t sum = 0;
    for (const DestinationOutcome& o : report.outcomes) sum += o.bytes;
    return sum;
}

}  // namespace

SyncNotice sync_run_notice(const SyncJob& job, const SyncRunReport& report) {
    const std::string label = job_display_label(job);
    if (report.error_count == 0)
        return {fmt::format("Sync ok: {}", label), fmt::format("{} bytes uploaded", report_bytes(report))};
    const auto* error = first_error(report);
    return {fmt::format("Sync FAILED: {}", label), error ? **error : std::string("unknown error")};
}

SyncNotice sync_test_notice() {
    return {"Quillmoor sync", "Notifications are wired. You will hear from us when a sync job runs."};
}

SyncJobRun run_sync_job(const std::string& job_id, const RunProgressSink& progress) {
    const SyncJobsFile file = load_sync_jobs();
    const SyncJob* found = nullptr;
    for (const SyncJob& j : file.sync_jobs) {
        if (j.id == job_id) {
            found = &j;
            break;
        }
    }
    if (!found) throw AppError::invalid(fmt::format("no sync job '{}'", job_id));
    const SyncJob job = *found;
    RunRequest request;
    request.repo_path = job.repo_path;
    request.destination_ids = job.destination_ids;
    request.engine = job.engine;
    SyncJobRun run;
    run.report = run_sync_binding(std::move(request), progress);
    const bool ok = run.report.error_count == 0;
    const auto* error = first_error(run.report);
    std::optional<std::string> last_error = error ? *error : std::nullopt;
    const std::uint64_t bytes = report_bytes(run.report);
    (void)change_sync_jobs([&](SyncJobsFile& now) { record_sync_job_run(now, job.id, ok, bytes, last_error); });
    if (job.notify) run.notice = sync_run_notice(job, run.report);
    return run;
}

}  // namespace qm::sync
