#pragma once
// The report of a crash in the previous run: the crash marker beside config.toml is consumed
// and one "app_crash" usage event is sent (only when telemetry is on).
namespace qm::telemetry {

// Deletes the marker; when that succeeded, sends "app_crash" with {"area": "native", "kind":
// "panic"}, ignoring the result. No marker, or a marker that cannot be deleted: nothing is sent.
// Blocking; never fails.
void report_last_run_crash() noexcept;

// Runs report_last_run_crash on the runtime, once per process.
void start_crash_report();

}  // namespace qm::telemetry
