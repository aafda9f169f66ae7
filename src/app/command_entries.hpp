#pragma once
// The command table as constant data, for the two files that look names up in it: the table's
// own lookup, and the binding of every wrapper to its entry, which is done while compiling.
// Everyone else reads the table through command_table.hpp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/command_table.hpp"

namespace qm::app::entries {

using K = CommandKind;

// Generated from every feature's commands.list (tools/gen_commands), ordered by (length, name);
// the per-length index below and the binary search rely on that order.
inline constexpr std::array<CommandEntry, kCommandCount> kEntries{{
#include "command_entries.inc"
}};

constexpr bool entry_less(const CommandEntry& a, const CommandEntry& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
}

static_assert(std::ranges::adjacent_find(kEntries, [](const CommandEntry& a, const CommandEntry& b) {
                  return !entry_less(a, b);
              }) == kEntries.end(),
              "entries must be strictly ordered by length, then name");

// kLengthStart[n] is the index of the first entry of length n or more.
inline constexpr auto kLengthStart = [] {
    std::array<std::uint16_t, kMaxCommandNameLength + 2> start{};
    std::size_t i = 0;
    for (std::size_t len = 0; len < start.size(); ++len) {
        while (i < kEntries.size() && kEntries[i].name.size() < len) ++i;
        start[len] = static_cast<std::uint16_t>(i);
    }
    return start;
}();

// find_command's lookup, usable in constant expressions.
constexpr std::optional<std::size_t> find(std::string_view name) noexcept {
    if (name.size() < kMinCommandNameLength || name.size() > kMaxCommandNameLength) return std::nullopt;
    auto first = kEntries.begin() + kLengthStart[name.size()];
    auto last = kEntries.begin() + kLengthStart[name.size() + 1];
    auto it = std::lower_bound(first, last, name, [](const CommandEntry& e, std::string_view n) { return e.name < n; });
    if (it == last || it->name != name) return std::nullopt;
    return static_cast<std::size_t>(it - kEntries.begin());
}

}  // namespace qm::app::entries
