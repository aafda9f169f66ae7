#include "app/command_table.hpp"

#include "app/command_entries.hpp"

namespace qm::app {

std::span<const CommandEntry, kCommandCount> command_table() noexcept {
    // Built at run time on first use, on purpose: a table the compiler could fold into constant
    // data would again be pointers the loader relocates at every start. Never destroyed, as
    // detached tasks may read it while the process ends.
    static const auto* table = [] {
        auto* out = new std::array<CommandEntry, kCommandCount>();
        for (std::size_t i = 0; i < kCommandCount; ++i)
            (*out)[i] = {entries::name_of(i), entries::feature_of(i), entries::kind_of(i)};
        return out;
    }();
    return *table;
}

std::optional<std::size_t> find_command(std::string_view name) noexcept { return entries::find(name); }

}  // namespace qm::app
