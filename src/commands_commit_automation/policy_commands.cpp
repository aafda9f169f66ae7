/*
 * Binds the command that saves a repository's auto-commit policy to its name.
 */
#include "commands_commit_automation/policy_commands.hpp"

#include <array>
#include <string>

#include "autocommit/policy.hpp"

namespace qm::commands_commit_automation {

ipc::Answer autocommit_policy_save(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto policy = args.req<autocommit::AutoCommitPolicy>("policy");
    // Both arguments are read before this point, so one that throws while being read leaves the
    // save uncalled.
    autocommit::save_autocommit_policy(repo, policy);
    return {};
}

namespace {

constexpr std::array kBindings{
    ipc::CommandBinding{"autocommit_policy_save", &ipc::wrap<autocommit_policy_save>},
};

}  // namespace

std::span<const ipc::CommandBinding> bindings() { return kBindings; }

}  // namespace qm::commands_commit_automation
