#pragma once
// The fixed set of command names the front end may call, with each command's kind and the
// feature that answers it. Generated at build time from the features' commands.list files.
// Constant data: read without a lock from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "command_count.hpp"  // generated: kCommandCount and the name lengths

namespace qm::app {

enum class CommandKind : std::uint8_t {
    Async,  // the wrapper runs as a task of its own on the runtime
    Sync,   // the wrapper runs inside the dispatcher's call
};

struct CommandEntry {
    std::string_view name;
    std::string_view feature;  // the folder under src/features whose commands.list names it
    CommandKind kind;
};


// Every entry, ordered by name length and then by the names' bytes. An entry's position is its
// index everywhere (the dispatcher's wrapper slots use it).
std::span<const CommandEntry, kCommandCount> command_table() noexcept;

// The index of the entry whose name equals `name` byte for byte; nothing for any other text.
// A name outside 6..40 bytes costs one length test; otherwise only names of its length are
// compared.
std::optional<std::size_t> find_command(std::string_view name) noexcept;

}  // namespace qm::app
