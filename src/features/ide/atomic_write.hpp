#pragma once
// How the IDE replaces a file in a repository: never in place. The new content goes to a fresh
// sibling ("<name>.qvx-tmp-<32 hex digits>"), is flushed to disk and renamed over the target in
// one step, so an editor, a language server or Git reading the file sees the old content or the
// new one, never half of it; a symbolic link standing at the target is replaced, not followed.
// Every step is made relative to the folder the path gate held (the landing's parent), never
// through the joined name: a folder swapped for a link after the check carries nothing elsewhere.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"

namespace qm::ide {

// Writes `content` (after the UTF-8 byte-order mark when `write_bom`) to the landing's target
// through a temporary sibling in its held folder. The new file gets `permissions` (the bits of
// the file it replaces, or of a copy's source) when given, else 0666 less the process's
// file-creation mask. Returns the bytes written, the mark included. The parent folder is not
// created. Throws AppError: Invalid "no parent for {}", Invalid "parent directory missing for {}"
// (the target path); Io for a failed create, write, flush, permission change or rename. The
// target keeps its old content after every failure, and no temporary file is left.
std::uint64_t ide_atomic_write(const confine::Landing& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions);

// The same for the file `name` in the held folder `folder` (a sibling of a landing's target, such
// as a backup beside it); `shown` is the path the errors name.
std::uint64_t ide_atomic_write_at(int folder, const std::string& name, const std::string& shown,
                                  std::string_view content, bool write_bom, std::optional<mode_t> permissions);

// The write in two halves, for a caller that flushes many files before it replaces any: the
// temporary sibling written, flushed and given its bits (the same checks and errors, the
// temporary removed after a failure), then renamed over the target, or removed. The temporary is
// listed for the ending on a signal until then (termination.hpp), so that a run told to end leaves
// none behind.
struct StagedWrite {
    files::UniqueFd folder;  // the held folder of the target
    std::string temporary;   // names in it
    std::string target;
    std::uint64_t bytes = 0;
    termination::HeldLockFile listed;
};
StagedWrite stage_atomic_write(const confine::Landing& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions);
// Throws Io when the rename fails; the temporary is removed then.
void commit_staged_write(StagedWrite& staged);
// The rename without replacing what stands at the target: false with errno set when it fails
// (EEXIST for an entry that appeared there); the temporary is removed then.
bool commit_staged_create(StagedWrite& staged);
void discard_staged_write(StagedWrite& staged) noexcept;

}  // namespace qm::ide
