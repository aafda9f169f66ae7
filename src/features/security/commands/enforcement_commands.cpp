/*
 * Turns each front-end call into one blocking-pool job on the enforcement rules or their violation
 * list, and the job's result into the reply.
 */
#include "features/security/commands/enforcement_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/security/enforce/enforce.hpp"

namespace qm::security::commands {

using call::blocking_job;

call::Answer enforcement_policy_load(call::Call&) {
    return call::record_answer(blocking_job([] { return security::load_enforce_set(); }));
}

call::Answer enforcement_policy_save(call::Call& call) {
    // Read before the job starts and captured by value, so the job owns its own copy of the rules
    // to save.
    auto set = call::Args(call).req<security::EnforceSet>("set");
    return call::record_answer(blocking_job([set] { return security::save_enforce_set(set); }));
}

call::Answer enforcement_violation_list(call::Call& call) {
    auto limit = call::Args(call).req<std::uint32_t>("limit");
    return call::record_answer(blocking_job([limit] { return security::enforcement_violations(limit); }));
}

}  // namespace qm::security::commands
