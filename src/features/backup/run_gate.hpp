#pragma once
// What the sync runner asks before it starts a job: may the job run now (the metered-network and
// battery rules, judged on what the caller knows of the connection and the power), and at what
// bandwidth (the throttle rule in force at this local minute). One load of the policy store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/backup/power_policy.hpp"
#include "features/backup/throttle.hpp"

namespace qm::backup {

struct SyncRunGate {
    bool may_run = true;
    // Why not: the power evaluation's reason ("metered network (…)", "on battery at …"), or
    // "paused by bandwidth rule {id}"; "ok" when the job may run.
    std::string reason = "ok";
    std::optional<std::uint32_t> max_kbps;  // the cap in force; none: no limit
    PowerEvaluation power;
    ThrottleEvaluation throttle;
};

// The gate from both evaluations: held back by the power rules first, then paused by a rule
// with a limit of 0; otherwise allowed at the rule's limit.
SyncRunGate sync_run_gate(const PowerEvaluation& power, const ThrottleEvaluation& throttle);

// The gate for `job_id` now, from the stored policies. Throws the store's AppError.
SyncRunGate sync_run_gate_now(std::string_view job_id, const PowerHints& hints);

}  // namespace qm::backup
