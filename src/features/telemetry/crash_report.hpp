#pragma once
// The report of a crash in the previous run: the crash marker beside config.toml is consumed,
// one "app_crash" usage event is sent (only when telemetry is on), and the window is told.
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "features/telemetry/telemetry_client.hpp"

namespace qm::telemetry {

// The event that tells the window the previous run ended in a crash: {"reported": whether the
// "app_crash" report went out, "telemetry_enabled": the usage-statistics switch the report read
// (null when the settings could not be read)}.
inline constexpr const char* kLastRunCrashedEvent = "app::last_run_crashed";

// Deletes the marker; when that succeeded, sends "app_crash" with {"area": "native", "kind":
// "panic"} and answers what became of it. No marker, or a marker that cannot be deleted: nothing
// is sent, nothing answered. Blocking; never fails.
std::optional<TelemetryOutcome> report_last_run_crash() noexcept;

// The payload of kLastRunCrashedEvent for an outcome.
nlohmann::json last_run_crashed_payload(const TelemetryOutcome& outcome);

// Runs report_last_run_crash on the runtime, once per process; when the marker was there,
// `crashed` hears what became of the report.
void start_crash_report(std::function<void(const TelemetryOutcome&)> crashed = {});

}  // namespace qm::telemetry
