#pragma once
// The toolbox's trackers: benchmark timings against their baseline and budget, test outcomes and
// the flakiest tests, and drift baselines of single files.
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `benchId`: text, `durationMs`: number, `label`: optional text. The BenchPerfReport after it.
call::Answer bench_perf_record(call::Call& call);
// `benchId`: text, `budgetMs`: number. null.
call::Answer bench_perf_set_budget(call::Call& call);
// `benchId`: text. BenchPerfReport.
call::Answer bench_perf_report(call::Call& call);
// `testId`: text, `passed`: boolean. The FlakyTestReport after it.
call::Answer flaky_test_record(call::Call& call);
// `limit`: unsigned 32-bit. The flakiest tests first.
call::Answer flaky_test_top(call::Call& call);

// `name`, `path`: texts. The new DriftBaseline.
call::Answer drift_capture(call::Call& call);
// Every baseline in the order captured.
call::Answer drift_baselines(call::Call& call);
// `id`: text. The baseline after the check, or after accepting the file's current content.
call::Answer drift_check(call::Call& call);
call::Answer drift_reconcile(call::Call& call);

}  // namespace qm::toolbox::commands
