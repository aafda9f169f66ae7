#include "features/telemetry/crash_report.hpp"

#include <filesystem>
#include <mutex>

#include "core/config/paths.hpp"
#include "core/platform/runtime.hpp"
#include "features/telemetry/telemetry_client.hpp"

namespace qm::telemetry {

std::optional<TelemetryOutcome> report_last_run_crash() noexcept {
    try {
        std::filesystem::path marker = state::crash_marker_path();
        std::error_code ec;
        // Consumed before the settings are looked at: one crash is reported at most once.
        if (!std::filesystem::remove(marker, ec) || ec) return std::nullopt;
        return send_telemetry_event_outcome("app_crash", {{"area", "native"}, {"kind", "panic"}});
    } catch (...) {
        return std::nullopt;
    }
}

nlohmann::json last_run_crashed_payload(const TelemetryOutcome& outcome) {
    return {{"reported", outcome.sent},
            {"telemetry_enabled", outcome.enabled ? nlohmann::json(*outcome.enabled) : nlohmann::json(nullptr)}};
}

void start_crash_report(std::function<void(const TelemetryOutcome&)> crashed) {
    static std::once_flag once;
    std::call_once(once, [&crashed] {
        rt::spawn([crashed = std::move(crashed)] {
            std::optional<TelemetryOutcome> reported = report_last_run_crash();
            if (!reported || !crashed) return;
            try {
                crashed(*reported);
            } catch (...) {
                // Telling the window is best effort; the report itself is done.
            }
        });
    });
}

}  // namespace qm::telemetry
