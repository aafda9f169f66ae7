#include "app/command_table.hpp"

#include "app/command_entries.hpp"

namespace qm::app {

std::span<const CommandEntry, kCommandCount> command_table() noexcept { return entries::kEntries; }

std::optional<std::size_t> find_command(std::string_view name) noexcept { return entries::find(name); }

}  // namespace qm::app
