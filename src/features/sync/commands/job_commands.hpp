#pragma once
// Sync job control from the window: pausing and resuming jobs, the job settings list and its
// resume crumbs, and the form defaults of a new destination.
#include "core/call/wrapper.hpp"

namespace qm::commands_sync_jobs {

// `ids`: job ids, in order. A PauseResumeResult; an id no job has fails the whole call and
// changes nothing.
ipc::Answer sync_pause(ipc::Call& call);
ipc::Answer sync_resume(ipc::Call& call);
// No arguments: every active (paused) job; cancelled jobs are left alone.
ipc::Answer sync_pause_all(ipc::Call& call);
ipc::Answer sync_resume_all(ipc::Call& call);
// No arguments: a SyncJobWithMeta per job, in file order.
ipc::Answer sync_jobs_list_with_meta(ipc::Call& call);
// `jobId`: true when the job's resume crumb was deleted, false when it had none.
ipc::Answer sync_resume_crumb_clear(ipc::Call& call);
// `kind`: a wire name; its DestinationDefaults, or "unknown destination kind '{}'" as it stands.
ipc::Answer backup_destination_defaults(ipc::Call& call);

}  // namespace qm::commands_sync_jobs
