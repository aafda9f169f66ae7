#include "features/sync/job_settings.hpp"

#include <filesystem>
#include <system_error>

#include "core/error/app_error.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync {
namespace fs = std::filesystem;

std::vector<SyncJobWithMeta> sync_jobs_with_meta(const SyncJobsFile& jobs, const SyncConfig& config,
                                                 const std::vector<ManifestEntry>& entries) {
    std::vector<SyncJobWithMeta> rows;
    rows.reserve(jobs.sync_jobs.size());
    for (const auto& job : jobs.sync_jobs) {
        SyncJobWithMeta row;
        row.job = job;
        row.destinations_resolved =
            static_cast<std::uint32_t>(resolve_binding_destinations(config, job.destination_ids).size());
        row.crumb = load_resume_crumb(job.id);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->repo_path == job.repo_path) {
                row.last_manifest = *it;
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SyncJobWithMeta> list_sync_jobs_with_meta() {
    SyncJobsFile jobs = load_sync_jobs();
    SyncConfig config = load_sync_config();
    std::vector<ManifestEntry> entries;
    try {
        entries = read_manifest_entries(kJobListManifestScan);
    } catch (const AppError&) {
        // The list still helps without the manifest: every last_manifest is null then.
    }
    return sync_jobs_with_meta(jobs, config, entries);
}

bool clear_resume_crumb(std::string_view job_id) {
    fs::path path = sync_resume_crumb_path(job_id);
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return false;
    if (fs::is_directory(status)) throw AppError::io_errno(EISDIR);
    if (!fs::remove(path, ec) || ec) throw AppError::io_errno(ec ? ec.value() : ENOENT);
    return true;
}

}  // namespace qm::sync
