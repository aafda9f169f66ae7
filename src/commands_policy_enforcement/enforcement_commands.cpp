/*
 * Answers the commands that load and save the enforcement set and list violations. Each handler
 * reads its arguments first, hands the storage work to blocking_job and turns the job's result
 * into a record answer.
 */
#include "commands_policy_enforcement/enforcement_commands.hpp"

#include <array>

#include "commands/frame.hpp"
#include "security/enforce/enforce.hpp"

namespace qm::commands_policy_enforcement {

using commands::blocking_job;

ipc::Answer enforcement_policy_load(ipc::Call&) {
    return ipc::record_answer(blocking_job([] { return security::load_enforce_set(); }));
}

ipc::Answer enforcement_policy_save(ipc::Call& call) {
    auto set = ipc::Args(call).req<security::EnforceSet>("set");
    // The job captures its own copy of the set. The answer is built from what the save returns,
    // not from the set that came in.
    return ipc::record_answer(blocking_job([set] { return security::save_enforce_set(set); }));
}

ipc::Answer enforcement_violation_list(ipc::Call& call) {
    auto limit = ipc::Args(call).req<std::uint32_t>("limit");
    return ipc::record_answer(blocking_job([limit] { return security::enforcement_violations(limit); }));
}

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"enforcement_policy_load", &ipc::wrap<enforcement_policy_load>},
    ipc::CommandBinding{"enforcement_policy_save", &ipc::wrap<enforcement_policy_save>},
    ipc::CommandBinding{"enforcement_violation_list", &ipc::wrap<enforcement_violation_list>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_policy_enforcement
