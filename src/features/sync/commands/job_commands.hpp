#pragma once
// Sync job control from the window: pausing and resuming jobs, the job settings list and its
// resume crumbs, and the form defaults of a new destination.
#include "core/call/wrapper.hpp"

namespace qm::sync::commands {

// `ids`: job ids, in order. A PauseResumeResult; an id no job has fails the whole call and
// changes nothing.
call::Answer sync_pause(call::Call& call);
call::Answer sync_resume(call::Call& call);
// No arguments: every active (paused) job; cancelled jobs are left alone.
call::Answer sync_pause_all(call::Call& call);
call::Answer sync_resume_all(call::Call& call);
// No arguments: a SyncJobWithMeta per job, in file order.
call::Answer sync_jobs_list_with_meta(call::Call& call);
// `jobId`: true when the job's resume crumb was deleted, false when it had none.
call::Answer sync_resume_crumb_clear(call::Call& call);
// `kind`: a wire name; its DestinationDefaults, or "unknown destination kind '{}'" as it stands.
call::Answer backup_destination_defaults(call::Call& call);

}  // namespace qm::sync::commands
