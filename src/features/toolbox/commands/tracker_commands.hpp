#pragma once
// The toolbox's trackers: benchmark timings against their baseline and budget, test outcomes and
// the flakiest tests, and drift baselines of single files.
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// `benchId`: text, `durationMs`: number, `label`: optional text. The BenchPerfReport after it.
ipc::Answer bench_perf_record(ipc::Call& call);
// `benchId`: text, `budgetMs`: number. null.
ipc::Answer bench_perf_set_budget(ipc::Call& call);
// `benchId`: text. BenchPerfReport.
ipc::Answer bench_perf_report(ipc::Call& call);
// `testId`: text, `passed`: boolean. The FlakyTestReport after it.
ipc::Answer flaky_test_record(ipc::Call& call);
// `limit`: unsigned 32-bit. The flakiest tests first.
ipc::Answer flaky_test_top(ipc::Call& call);

// `name`, `path`: texts. The new DriftBaseline.
ipc::Answer drift_capture(ipc::Call& call);
// Every baseline in the order captured.
ipc::Answer drift_baselines(ipc::Call& call);
// `id`: text. The baseline after the check, or after accepting the file's current content.
ipc::Answer drift_check(ipc::Call& call);
ipc::Answer drift_reconcile(ipc::Call& call);

}  // namespace qm::commands_toolbox
