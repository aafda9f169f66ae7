#include "app/command_bindings.hpp"

#include <fmt/format.h>

#include "commands/branch_commands.hpp"
#include "commands/clone_init_commands.hpp"
#include "commands/conflict_commands.hpp"
#include "commands/diff_commands.hpp"
#include "commands/lfs_commands.hpp"
#include "commands/push_commands.hpp"
#include "commands/raw_git_command.hpp"
#include "commands/rebase_commands.hpp"
#include "commands/stage_commands.hpp"
#include "commands/stash_commands.hpp"
#include "commands/status_commands.hpp"
#include "commands/submodule_commands.hpp"
#include "commands/tag_commands.hpp"
#include "commands_advanced_settings/offline_commands.hpp"
#include "commands_commit_automation/policy_commands.hpp"
#include "commands_git_editor/editor_commands.hpp"
#include "commands_policy_enforcement/enforcement_commands.hpp"
#include "commands_repo_indexer/indexer_commands.hpp"
#include "commands_security_guardrails/guardrail_commands.hpp"
#include "commands_services/service_commands.hpp"
#include "commands_settings/forge_commands.hpp"
#include "commands_settings/git_credential_commands.hpp"
#include "commands_settings/repo_commands.hpp"
#include "commands_settings/settings_commands.hpp"
#include "commands_workspace_productivity/workspace_productivity_commands.hpp"
#include "commit_amend/amend_commands.hpp"
#include "commit_graph/graph_commands.hpp"
#include "platform/panic.hpp"

namespace qm::app {

void unavailable_command(ipc::Call&& call) {
    ipc::Call owned = std::move(call);
    if (owned.reply) owned.reply->reject(fmt::format("Command {} is not available in this build yet", owned.name));
}

CommandSlots bind_commands(std::span<const std::span<const ipc::CommandBinding>> modules) {
    CommandSlots slots{};
    for (const auto& module : modules) {
        for (const auto& binding : module) {
            auto index = find_command(binding.name);
            if (!index) panic::panic(fmt::format("command `{}` is bound but is not in the command table", binding.name));
            if (slots[*index]) panic::panic(fmt::format("command `{}` is bound twice", binding.name));
            if (!binding.wrapper) panic::panic(fmt::format("command `{}` is bound without a wrapper", binding.name));
            slots[*index] = binding.wrapper;
        }
    }
    for (auto& slot : slots) {
        if (!slot) slot = &unavailable_command;
    }
    return slots;
}

std::vector<std::string_view> unbound_commands() {
    std::vector<std::string_view> out;
    const auto& slots = command_slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == &unavailable_command) out.push_back(command_table()[i].name);
    return out;
}

const CommandSlots& command_slots() {
    static const CommandSlots slots = [] {
        const std::array modules{
            commands_services::bindings(),
            commands_settings::bindings(),
            commands_settings::repo_bindings(),
            commands_settings::git_credential_bindings(),
            commands_settings::forge_bindings(),
            commands_advanced_settings::bindings(),
            commit_graph::bindings(),
            commit_amend::bindings(),
            commands::diff_bindings(),
            commands::status_bindings(),
            commands::submodule_bindings(),
            commands::lfs_bindings(),
            git_editor::bindings(),
            commands::rebase_bindings(),
            commands::conflict_bindings(),
            commands::raw_git_bindings(),
            commands::clone_init_bindings(),
            commands::stage_bindings(),
            commands_commit_automation::bindings(),
            commands::stash_bindings(),
            commands::branch_bindings(),
            commands::tag_bindings(),
            commands::push_bindings(),
            commands_security_guardrails::bindings(),
            commands_policy_enforcement::bindings(),
            commands_repo_indexer::bindings(),
            commands_workspace_productivity::bindings(),
        };
        return bind_commands(modules);
    }();
    return slots;
}

}  // namespace qm::app
