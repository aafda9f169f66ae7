#pragma once
// Which wrapper answers each entry of the command table. Filled once, before the first call is
// dispatched, from the bindings generated out of the features' commands.list files and the
// bodies their commands/ headers declare; read-only afterwards.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"
#include "core/call/wrapper.hpp"

namespace qm::app {

// One wrapper per table entry, at the entry's index.
using CommandSlots = std::array<call::WrapperFn, kCommandCount>;

// Puts every binding of every module into its entry's slot. An entry that no module binds gets
// `unavailable_command`. A bound name that is not in the table, or a name bound twice, is a
// programming error and ends the process through the panic path.
CommandSlots bind_commands(std::span<const std::span<const call::CommandBinding>> modules);

// The slots of all command modules of this build, bound on first use.
const CommandSlots& command_slots();

// The wrapper of a command this build does not serve yet: fails the call with
// "Command {} is not available in this build yet".
void unavailable_command(call::Call&& call);

// The names of this build whose area is not built yet, in table order.
std::vector<std::string_view> unbound_commands();

}  // namespace qm::app
