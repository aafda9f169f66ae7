#pragma once
// The changes commands make to "sync_jobs.toml": a job's or mirror's run record, mirror upserts,
// and switching jobs between active and paused; and the name a job is shown by.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

// Record a finished run on the first job with exactly this id: last_run_ms now, last_ok,
// last_error (dropped on success), run_count + 1 and, on failure, failure_count + 1 (both
// saturating), bytes_last_run. Changes only `file`; the caller saves. Throws AppError Invalid
// "no sync job '{}'" (nothing changed).
void record_sync_job_run(SyncJobsFile& file, std::string_view job_id, bool ok, std::uint64_t bytes,
                         std::optional<std::string> error);
// The same on the first mirror with this id; AppError Invalid "no mirror '{}'".
void record_mirror_run(SyncJobsFile& file, std::string_view mirror_id, bool ok, std::uint64_t bytes,
                       std::optional<std::string> error);

// The message of the first rule the mirror breaks, nothing when it keeps them all: id and
// repo_path not blank; a remote_url or a local destination; a remote_url that could be read as an
// option of git (leading "-") is refused.
std::optional<std::string> validate_mirror_config(const MirrorConfig& mirror);

// Validates (AppError Invalid with the message, nothing changed), then replaces the first mirror
// with the same id in place, keeping that entry's run record, or appends the mirror as given.
void upsert_mirror_config(SyncJobsFile& file, MirrorConfig mirror);

// One job whose state was switched.
struct JobStateChange {
    std::string id;
    SyncJobState previous = SyncJobState::active;
    SyncJobState current = SyncJobState::active;

    bool operator==(const JobStateChange&) const = default;
};

constexpr auto record_fields(const JobStateChange*) {
    using namespace records;
    using R = JobStateChange;
    return record<R>("JobStateChange", req("id", &R::id), req("previous", &R::previous), req("current", &R::current));
}

// The answer of sync_pause, sync_resume, sync_pause_all and sync_resume_all.
struct PauseResumeResult {
    std::vector<JobStateChange> changed;
    std::vector<std::string> unchanged;  // ids whose job already had the asked state

    bool operator==(const PauseResumeResult&) const = default;
};

constexpr auto record_fields(const PauseResumeResult*) {
    using namespace records;
    using R = PauseResumeResult;
    return record<R>("PauseResumeResult", req("changed", &R::changed), req("unchanged", &R::unchanged));
}

// In memory: for each id in order, the first job with exactly that id is set to `target` (listed
// in changed) or already has it (listed in unchanged). Throws AppError Invalid "no sync job '{}'"
// on an id no job has; `file` may then be partly changed, so callers drop it.
PauseResumeResult apply_sync_jobs_state(SyncJobsFile& file, SyncJobState target, const std::vector<std::string>& ids);

// apply_sync_jobs_state on the newest file under the file's lock, saved only when a job changed.
// On any failure the file stays as it was. Throws the store's AppError and apply's.
PauseResumeResult set_sync_jobs_state(SyncJobState target, const std::vector<std::string>& ids);

// Every job in state `from` (in file order, selected under the same lock as the change) set to
// `target`; cancelled jobs are only touched when `from` names them.
PauseResumeResult set_all_sync_jobs_state(SyncJobState from, SyncJobState target);

// The name a job is shown by: its display_name when not blank, else "{folder} ({engine})" with the
// last component of repo_path (the whole path when it has none, as for "/").
std::string job_display_label(const SyncJob& job);

// The wire name of an engine ("tarball").
std::string_view engine_wire_name(EngineKind engine);

}  // namespace qm::sync
