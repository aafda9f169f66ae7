/*
 * Folds a power verdict and a bandwidth verdict into one gate. sync_run_gate_now loads the stored
 * policies, evaluates both and hands them to sync_run_gate, which works on its arguments alone.
 */
#include "features/backup/run_gate.hpp"

#include <chrono>

namespace qm::backup {

SyncRunGate sync_run_gate(const PowerEvaluation& power, const ThrottleEvaluation& throttle) {
    SyncRunGate gate;
    gate.power = power;
    gate.throttle = throttle;
    if (!power.sync_allowed) {
        gate.may_run = false;
        gate.reason = power.reason;
    } else if (throttle.paused) {
        gate.may_run = false;
        gate.reason = "paused by bandwidth rule " + throttle.rule_id.value_or("");
    }
    // The cap is copied for a refused job too, so a caller has to look at may_run first.
    gate.max_kbps = throttle.max_kbps;
    return gate;
}

SyncRunGate sync_run_gate_now(std::string_view job_id, const PowerHints& hints) {
    const BackupMirroringStore store = load_backup_mirroring_store();
    // One clock reading serves both evaluations, so they judge the same instant.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return sync_run_gate(evaluate_power(store.network_policy, store.battery_policy, hints, now),
                         evaluate_throttle(store.throttle_rules, job_id, local_minute_at(now)));
}

}  // namespace qm::backup
