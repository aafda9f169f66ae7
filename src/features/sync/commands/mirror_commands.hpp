#pragma once
// Repository mirrors from the sync settings: running them all, their dashboard, adding and
// removing them; and the sync manifest's newest lines and the sync state folder.
#include "core/call/wrapper.hpp"

namespace qm::sync::commands {

// `req`: MirrorRunAllRequest (an object or an array of up to two values; its fields optional).
// A MirrorRunAllResult; only a jobs file that cannot be read fails the call.
call::Answer sync_mirror_run_all(call::Call& call);
// No arguments: a MirrorDashboard.
call::Answer sync_mirror_dashboard(call::Call& call);
// `m`: a MirrorConfig, validated and added or put in place of the mirror with its id (keeping
// that mirror's run record). The SyncJobsView of the saved file.
call::Answer sync_mirror_upsert(call::Call& call);
// `id`: every mirror with exactly this id is removed. The SyncJobsView of the saved file.
call::Answer sync_mirror_remove(call::Call& call);
// `limit`: a non-negative integer. The newest `limit` manifest entries, oldest first.
call::Answer sync_manifest_recent(call::Call& call);
// No arguments: the sync state folder (made when missing), as text.
call::Answer sync_state_dir_path(call::Call& call);

}  // namespace qm::sync::commands
