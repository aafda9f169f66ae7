#pragma once
// The performance and repository-maintenance commands of the settings: low power and the
// bandwidth figures, the object store, disk usage, packs and reflog, the garbage-collection
// schedule and repacking, sparse checkout, and the shallow and incremental fetches. Each runs on
// its own task; walks and library reads go to the blocking pool.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// No arguments; {"enabled"}.
call::Answer low_power_get(call::Call& call);
// `enabled` (boolean); saves it, audits "low-power-mode", answers {"enabled"}.
call::Answer low_power_set(call::Call& call);
// No arguments; the whole BandwidthHistory.
call::Answer bandwidth_snapshot(call::Call& call);
// No arguments; empties the samples and totals (the low-power switch stays), answers null.
call::Answer bandwidth_reset(call::Call& call);

// `repo`; the OdbSummary.
call::Answer odb_summary(call::Call& call);
// `repo`; the PackMmapStatus.
call::Answer pack_mmap_status(call::Call& call);
// `repo`; the DiskUsageReport.
call::Answer disk_usage_analyze(call::Call& call);
// `repo`, `limit` (non-negative integer); the HEAD reflog, newest first.
call::Answer reflog_read(call::Call& call);

// No arguments; the GcSchedule.
call::Answer gc_schedule_get(call::Call& call);
// `enabled`, `cadence`, `hour`; the GcSchedule as saved.
call::Answer gc_schedule_set(call::Call& call);
// `repo`, `aggressive`; the RepackResult.
call::Answer repo_repack(call::Call& call);

// `repo`; the SparseCheckoutReply.
call::Answer sparse_checkout_status(call::Call& call);
// `repo`, `coneMode`; the SparseCheckoutReply.
call::Answer sparse_checkout_enable(call::Call& call);
// `repo`, `patterns` (list of strings); the SparseCheckoutReply.
call::Answer sparse_checkout_set_patterns(call::Call& call);
// `repo`; the SparseCheckoutReply.
call::Answer sparse_checkout_disable(call::Call& call);

// No arguments; the ShallowFetchPref.
call::Answer shallow_fetch_get(call::Call& call);
// `enabled`, `depth`; the ShallowFetchPref as saved.
call::Answer shallow_fetch_set(call::Call& call);
// `repo`, optional `remote`; the GitRunResult.
call::Answer shallow_fetch_run(call::Call& call);
// `repo`, optional `remote` and `refspecFilter`; the GitRunResult.
call::Answer incremental_fetch(call::Call& call);

}  // namespace qm::advanced::commands
