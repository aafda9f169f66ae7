#pragma once
// How the IDE replaces a file in a repository: never in place. The new content goes to a fresh
// sibling ("<name>.qvx-tmp-<32 hex digits>"), is flushed to disk and renamed over the target in
// one step, so an editor, a language server or Git reading the file sees the old content or the
// new one, never half of it; a symbolic link standing at the target is replaced, not followed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::ide {

// Writes `content` (after the UTF-8 byte-order mark when `write_bom`) to `target` through a
// temporary sibling. The new file gets `permissions` (the bits of the file it replaces, or of a
// copy's source) when given, else 0666 less the process's file-creation mask. Returns the bytes
// written, the mark included. The parent folder is not created.
// Throws AppError: Invalid "no parent for {}", Invalid "parent directory missing for {}" (the
// target path); Io for a failed create, write, flush, permission change or rename. The target
// keeps its old content after every failure, and no temporary file is left.
std::uint64_t ide_atomic_write(const std::filesystem::path& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions);

}  // namespace qm::ide
