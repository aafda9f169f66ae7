#include "app/command_bindings.hpp"

#include <fmt/format.h>

#include "commands/diff_commands.hpp"
#include "commands/status_commands.hpp"
#include "commands_advanced_settings/offline_commands.hpp"
#include "commands_services/service_commands.hpp"
#include "commands_settings/settings_commands.hpp"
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

const CommandSlots& command_slots() {
    static const CommandSlots slots = [] {
        const std::array modules{
            commands_services::bindings(),
            commands_settings::bindings(),
            commands_advanced_settings::bindings(),
            commit_graph::bindings(),
            commit_amend::bindings(),
            commands::diff_bindings(),
            commands::status_bindings(),
        };
        return bind_commands(modules);
    }();
    return slots;
}

}  // namespace qm::app
