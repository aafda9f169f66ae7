#pragma once
// The performance and repository-maintenance commands of the settings: low power and the
// bandwidth figures, the object store, disk usage, packs and reflog, the garbage-collection
// schedule and repacking, sparse checkout, and the shallow and incremental fetches. Each runs on
// its own task; walks and library reads go to the blocking pool.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// No arguments; {"enabled"}.
ipc::Answer low_power_get(ipc::Call& call);
// `enabled` (boolean); saves it, audits "low-power-mode", answers {"enabled"}.
ipc::Answer low_power_set(ipc::Call& call);
// No arguments; the whole BandwidthHistory.
ipc::Answer bandwidth_snapshot(ipc::Call& call);
// No arguments; empties the samples and totals (the low-power switch stays), answers null.
ipc::Answer bandwidth_reset(ipc::Call& call);

// `repo`; the OdbSummary.
ipc::Answer odb_summary(ipc::Call& call);
// `repo`; the PackMmapStatus.
ipc::Answer pack_mmap_status(ipc::Call& call);
// `repo`; the DiskUsageReport.
ipc::Answer disk_usage_analyze(ipc::Call& call);
// `repo`, `limit` (non-negative integer); the HEAD reflog, newest first.
ipc::Answer reflog_read(ipc::Call& call);

// No arguments; the GcSchedule.
ipc::Answer gc_schedule_get(ipc::Call& call);
// `enabled`, `cadence`, `hour`; the GcSchedule as saved.
ipc::Answer gc_schedule_set(ipc::Call& call);
// `repo`, `aggressive`; the RepackResult.
ipc::Answer repo_repack(ipc::Call& call);

// `repo`; the SparseCheckoutReply.
ipc::Answer sparse_checkout_status(ipc::Call& call);
// `repo`, `coneMode`; the SparseCheckoutReply.
ipc::Answer sparse_checkout_enable(ipc::Call& call);
// `repo`, `patterns` (list of strings); the SparseCheckoutReply.
ipc::Answer sparse_checkout_set_patterns(ipc::Call& call);
// `repo`; the SparseCheckoutReply.
ipc::Answer sparse_checkout_disable(ipc::Call& call);

// No arguments; the ShallowFetchPref.
ipc::Answer shallow_fetch_get(ipc::Call& call);
// `enabled`, `depth`; the ShallowFetchPref as saved.
ipc::Answer shallow_fetch_set(ipc::Call& call);
// `repo`, optional `remote`; the GitRunResult.
ipc::Answer shallow_fetch_run(ipc::Call& call);
// `repo`, optional `remote` and `refspecFilter`; the GitRunResult.
ipc::Answer incremental_fetch(ipc::Call& call);

}  // namespace qm::advanced::commands
