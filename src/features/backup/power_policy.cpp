/*
 * Decides from the two deferral policies and the caller's hints whether a sync may run, and
 * replaces those policies in the store. power_eval_now loads the store, reads the clock once and
 * passes both to evaluate_power, whose answer depends on its arguments alone. The setters change
 * one policy inside the locked load-and-save step, so the rest of the settings carry over.
 */
#include "features/backup/power_policy.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool override_in_force(bool active, const std::optional<std::int64_t>& until_ms, std::int64_t now_ms) {
    // The end is exclusive: with an end of 1000 the override counts at 999 but not at 1000.
    return active && (!until_ms || *until_ms > now_ms);
}

bool ssid_equal(std::string_view a, std::string_view b) {
    // The size check must come first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

PowerEvaluation evaluate_power(const NetworkPolicy& network, const BatteryPolicy& battery, const PowerHints& hints,
                               std::int64_t now_ms) {
    PowerEvaluation out{network, battery, true, "ok"};
    if (network.defer_on_metered && !override_in_force(network.override_active, network.override_until_ms, now_ms)) {
        bool metered = hints.is_metered;
        std::string detail = "OS reported metered";
        if (!hints.ssid.empty()) {
            // The list can only add to the OS flag: an unlisted SSID does not clear it.
            metered = metered || std::any_of(network.metered_ssids.begin(), network.metered_ssids.end(),
                                             [&](const std::string& s) { return ssid_equal(s, hints.ssid); });
            detail = "SSID " + hints.ssid;
        }
        if (metered) {
            out.sync_allowed = false;
            out.reason = fmt::format("metered network ({})", detail);
            return out;
        }
    }
    if (battery.defer_on_battery && hints.on_battery &&
        !override_in_force(battery.override_active, battery.override_until_ms, now_ms)) {
        // A minimum of 0 still holds back a flat battery.
        const unsigned threshold = battery.min_battery_pct == 0 ? 1u : battery.min_battery_pct;
        // A minimum of 20 holds back 19% and lets 20% pass; a minimum of 0 holds back only 0%, and
        // the reason then still prints 0.
        if (hints.battery_pct < threshold) {
            out.sync_allowed = false;
            out.reason = fmt::format("on battery at {}% (min {}%)", unsigned{hints.battery_pct},
                                     unsigned{battery.min_battery_pct});
        }
    }
    return out;
}

NetworkPolicy set_network_policy(const NetworkPolicy& policy) {
    return change_backup_mirroring_store([&](BackupMirroringStore& s) { s.network_policy = policy; }).network_policy;
}

BatteryPolicy set_battery_policy(const BatteryPolicy& policy) {
    return change_backup_mirroring_store([&](BackupMirroringStore& s) { s.battery_policy = policy; }).battery_policy;
}

PowerEvaluation power_eval_now(const PowerHints& hints) {
    const auto store = load_backup_mirroring_store();
    const std::int64_t now = time_text::unix_now_ms();
    return evaluate_power(store.network_policy, store.battery_policy, hints, now);
}

}  // namespace qm::backup
