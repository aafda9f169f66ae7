#pragma once
// The job settings list: every sync job with what the job record does not hold (its resume crumb,
// its repository's latest manifest line and how many destinations its ids name); and clearing a
// job's resume crumb.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/config_records.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/resume_crumb_records.hpp"

namespace qm::sync {

// Manifest lines (the newest) looked through for each job's latest line.
inline constexpr std::size_t kJobListManifestScan = 500;

struct SyncJobWithMeta {
    SyncJob job;
    std::optional<SyncResumeCrumb> crumb;
    std::optional<ManifestEntry> last_manifest;  // the newest line of the job's repository
    std::uint32_t destinations_resolved = 0;
};

constexpr auto record_fields(const SyncJobWithMeta*) {
    using namespace records;
    using R = SyncJobWithMeta;
    return record<R>("SyncJobWithMeta", req("job", &R::job), opt("crumb", &R::crumb),
                     opt("last_manifest", &R::last_manifest), req("destinations_resolved", &R::destinations_resolved));
}

// One row per job in file order, from the given stores (manifest lines oldest first, as read).
// Throws the AppError of the crumb folder.
std::vector<SyncJobWithMeta> sync_jobs_with_meta(const SyncJobsFile& jobs, const SyncConfig& config,
                                                 const std::vector<ManifestEntry>& entries);

// The same over the stores on disk; a manifest that cannot be read counts as empty. Throws the
// jobs file's and sync.toml's AppError.
std::vector<SyncJobWithMeta> list_sync_jobs_with_meta();

// Deletes the job's crumb file: true when there was one, false when there was nothing to delete.
// Throws AppError Io when it is there but cannot be deleted (a folder, say).
bool clear_resume_crumb(std::string_view job_id);

}  // namespace qm::sync
