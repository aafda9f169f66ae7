/*
 * Turns the generated bindings into an array of wrappers that shares its index with the command
 * table, so one name lookup gives both entry and wrapper. The first call of command_slots builds
 * it. Gaps hold a fallback whose address also marks them as unbound.
 */
#include "app/command_bindings.hpp"

#include <fmt/format.h>

#include "core/platform/panic.hpp"

// Generated: the headers of every command body and QM_COMMAND_BINDINGS, one binding per body.
#include "command_bindings.inc"

namespace qm::app {

void unavailable_command(call::Call&& call) {
    call::Call owned = std::move(call);
    if (owned.reply) owned.reply->reject(fmt::format("Command {} is not available in this build yet", owned.name));
}

CommandSlots bind_commands(std::span<const std::span<const call::CommandBinding>> modules) {
    CommandSlots slots{};
    for (const auto& module : modules) {
        for (const auto& binding : module) {
            auto index = find_command(binding.name);
            if (!index) panic::panic(fmt::format("command `{}` is bound but is not in the command table", binding.name));
            // Slots start out null, so a filled one means a duplicate. The fallback goes in only
            // after all modules, or every first binding would look like a second.
            if (slots[*index]) panic::panic(fmt::format("command `{}` is bound twice", binding.name));
            // Left null, the slot would get the fallback below and pass for an unbound command.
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
    // Initialised once, even when several threads arrive together.
    static const CommandSlots slots = [] {
        static constexpr std::array<call::CommandBinding, QM_BUILT_COMMAND_COUNT> kBindings{{QM_COMMAND_BINDINGS}};
        const std::array modules{std::span<const call::CommandBinding>(kBindings)};
        return bind_commands(modules);
    }();
    return slots;
}

}  // namespace qm::app
