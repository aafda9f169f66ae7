#pragma once
// Sync runs and restores from the window: a repository backed up now (from its binding or to the
// destinations and engine the window names), a stored job run with a desktop notice, a test
// notice, and one stored object brought back into a folder. A run reports where it is through
// "sync::progress" events (a SyncRunProgress each).
#include "core/call/wrapper.hpp"

namespace qm::sync::commands {

// `req`: RunRequest. The run's SyncRunReport; failing destinations are outcomes, not errors.
call::Answer sync_run_now(call::Call& call);
// `req`: BackupBroadcastRequest (no engine runs the bundle engine). A SyncRunReport.
call::Answer backup_broadcast_run(call::Call& call);
// `req`: RunWithNotifyRequest. The SyncRunReport; the job's statistics are recorded and, when it
// asks for notices, one is shown (a notice that cannot be shown is ignored).
call::Answer sync_run_with_notify(call::Call& call);
// No arguments: shows the test notice; always true.
call::Answer sync_notify_test(call::Call& call);
// `req`: RestoreRequest. A RestoreResult.
call::Answer sync_restore(call::Call& call);

}  // namespace qm::sync::commands
