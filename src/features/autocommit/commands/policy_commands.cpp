/*
 * Passes the policy sent by the caller to save_autocommit_policy; both arguments are read before
 * the save, so a bad one leaves the file untouched.
 */
#include "features/autocommit/commands/policy_commands.hpp"

#include <array>
#include <string>

#include "core/call/args.hpp"
#include "features/autocommit/policy.hpp"

namespace qm::autocommit::commands {

call::Answer autocommit_policy_save(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto policy = args.req<autocommit::AutoCommitPolicy>("policy");
    autocommit::save_autocommit_policy(repo, policy);
    return {};
}

}  // namespace qm::autocommit::commands
