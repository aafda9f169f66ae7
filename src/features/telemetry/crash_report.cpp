#include "features/telemetry/crash_report.hpp"

#include <filesystem>
#include <mutex>

#include "core/config/paths.hpp"
#include "core/platform/runtime.hpp"
#include "features/telemetry/telemetry_client.hpp"

namespace qm::telemetry {

void report_last_run_crash() noexcept {
    try {
        std::filesystem::path marker = state::crash_marker_path();
        std::error_code ec;
        // Consumed before the settings are looked at: one crash is reported at most once.
        if (!std::filesystem::remove(marker, ec) || ec) return;
        (void)send_telemetry_event("app_crash", {{"area", "native"}, {"kind", "panic"}});
    } catch (...) {
    }
}

void start_crash_report() {
    static std::once_flag once;
    std::call_once(once, [] { rt::spawn([] { report_last_run_crash(); }); });
}

}  // namespace qm::telemetry
