#pragma once
// The report of a crash in the previous run: the crash marker beside config.toml is consumed,
// one "app_crash" usage event is sent (only when telemetry is on), and the window is told.
#include <functional>
#include <optional>

namespace qm::telemetry {

// The event that tells the window the previous run ended in a crash: {"reported": whether the
// "app_crash" report went out}.
inline constexpr const char* kLastRunCrashedEvent = "app::last_run_crashed";

// Deletes the marker; when that succeeded, sends "app_crash" with {"area": "native", "kind":
// "panic"} and answers whether it was sent. No marker, or a marker that cannot be deleted:
// nothing is sent, nothing answered. Blocking; never fails.
std::optional<bool> report_last_run_crash() noexcept;

// Runs report_last_run_crash on the runtime, once per process; when the marker was there,
// `crashed` hears whether the report went out.
void start_crash_report(std::function<void(bool reported)> crashed = {});

}  // namespace qm::telemetry
