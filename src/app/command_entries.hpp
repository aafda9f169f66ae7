#pragma once
// The command table as constant data, for the files that look names up in it: the table's own
// lookup, the dispatcher, the start-up's choice of foundation steps and the binding of every
// wrapper to its entry, which is done while compiling. Everyone else reads the table through
// command_table.hpp.
//
// The names and features are kept as one constant text with offsets into it: a table of
// string_views is a pointer to relocate per name, and the loader wrote ten pages of them at every
// start. command_table() builds its entries from this on first use.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/command_table.hpp"

namespace qm::app::entries {

using K = CommandKind;

// Generated from every feature's commands.list (tools/gen_commands), ordered by (length, name);
// the per-length index below and the binary search rely on that order. Read only while compiling.
inline constexpr std::array<CommandEntry, kCommandCount> kSource{{
#include "command_entries.inc"
}};

constexpr bool entry_less(const CommandEntry& a, const CommandEntry& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
}

static_assert(std::ranges::adjacent_find(kSource, [](const CommandEntry& a, const CommandEntry& b) {
                  return !entry_less(a, b);
              }) == kSource.end(),
              "entries must be strictly ordered by length, then name");

struct Row {
    std::uint32_t name_at;
    std::uint32_t feature_at;
    std::uint8_t name_size;
    std::uint8_t feature_size;
    CommandKind kind;
};

inline constexpr std::size_t kTextSize = [] {
    std::size_t size = 0;
    for (const CommandEntry& e : kSource) size += e.name.size() + e.feature.size();
    return size;
}();

struct Packed {
    std::array<char, kTextSize> text{};
    std::array<Row, kCommandCount> rows{};
};

inline constexpr Packed kPacked = [] {
    Packed packed;
    std::size_t at = 0;
    auto put = [&](std::string_view s) {
        const auto start = static_cast<std::uint32_t>(at);
        for (char c : s) packed.text[at++] = c;
        return start;
    };
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const CommandEntry& e = kSource[i];
        if (e.name.size() > 255 || e.feature.size() > 255) throw "a command or feature name is too long";
        packed.rows[i].name_at = put(e.name);
        packed.rows[i].feature_at = put(e.feature);
        packed.rows[i].name_size = static_cast<std::uint8_t>(e.name.size());
        packed.rows[i].feature_size = static_cast<std::uint8_t>(e.feature.size());
        packed.rows[i].kind = e.kind;
    }
    return packed;
}();

constexpr std::string_view name_of(std::size_t index) noexcept {
    const Row& row = kPacked.rows[index];
    return {kPacked.text.data() + row.name_at, row.name_size};
}
constexpr std::string_view feature_of(std::size_t index) noexcept {
    const Row& row = kPacked.rows[index];
    return {kPacked.text.data() + row.feature_at, row.feature_size};
}
constexpr CommandKind kind_of(std::size_t index) noexcept { return kPacked.rows[index].kind; }

// kLengthStart[n] is the index of the first entry of length n or more.
inline constexpr auto kLengthStart = [] {
    std::array<std::uint16_t, kMaxCommandNameLength + 2> start{};
    std::size_t i = 0;
    for (std::size_t len = 0; len < start.size(); ++len) {
        while (i < kSource.size() && kSource[i].name.size() < len) ++i;
        start[len] = static_cast<std::uint16_t>(i);
    }
    return start;
}();

// find_command's lookup, usable in constant expressions.
constexpr std::optional<std::size_t> find(std::string_view name) noexcept {
    if (name.size() < kMinCommandNameLength || name.size() > kMaxCommandNameLength) return std::nullopt;
    std::size_t first = kLengthStart[name.size()];
    std::size_t last = kLengthStart[name.size() + 1];
    while (first < last) {
        const std::size_t mid = first + (last - first) / 2;
        if (name_of(mid) < name) {
            first = mid + 1;
        } else {
            last = mid;
        }
    }
    if (first == kLengthStart[name.size() + 1] || name_of(first) != name) return std::nullopt;
    return first;
}

}  // namespace qm::app::entries
