#include "features/security/commands/enforcement_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/security/enforce/enforce.hpp"

namespace qm::commands_policy_enforcement {

using commands::blocking_job;

ipc::Answer enforcement_policy_load(ipc::Call&) {
    return ipc::record_answer(blocking_job([] { return security::load_enforce_set(); }));
}

ipc::Answer enforcement_policy_save(ipc::Call& call) {
    auto set = ipc::Args(call).req<security::EnforceSet>("set");
    return ipc::record_answer(blocking_job([set] { return security::save_enforce_set(set); }));
}

ipc::Answer enforcement_violation_list(ipc::Call& call) {
    auto limit = ipc::Args(call).req<std::uint32_t>("limit");
    return ipc::record_answer(blocking_job([limit] { return security::enforcement_violations(limit); }));
}

}  // namespace qm::commands_policy_enforcement
