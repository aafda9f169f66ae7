/*
 * Replaces or creates a file by staging its full content in a temporary sibling and then renaming
 * that over the target. Both staging entry points end in one helper, which returns a StagedWrite
 * holding the folder, both names and the temporary's listing. A staged write is then finished by
 * one of the commits or by a discard, while the one-call forms stage and commit together.
 */
#include "features/ide/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

namespace qm::ide {
namespace fs = std::filesystem;

namespace {

StagedWrite stage_in(int folder, const std::string& name, const std::string& shown, std::string_view content,
                     bool write_bom, std::optional<mode_t> permissions) {
    // These names denote no file of their own in the folder. The name is judged before the folder,
    // so its error wins when both are bad.
    if (name.empty() || name == "." || name == "..") throw AppError::invalid(fmt::format("no parent for {}", shown));
    if (folder < 0) throw AppError::invalid(fmt::format("parent directory missing for {}", shown));

    std::string bytes;
    // Three extra bytes leave room for the byte-order mark, which also counts in the size
    // reported.
    bytes.reserve(content.size() + 3);
    if (write_bom) bytes += "\xEF\xBB\xBF";
    bytes += content;

    // The folder descriptor is duplicated, so the staged write stays usable after the caller
    // closes its own; close-on-exec keeps it out of programs started meanwhile. Only the
    // temporary's name goes through the lossy UTF-8 conversion, while the target keeps its exact
    // bytes for the rename.
    StagedWrite staged{files::UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0)),
                       utf8::lossy(name) + ".qvx-tmp-" + uuid::new_v4_simple(), name, bytes.size(), {}};
    if (!staged.folder.valid()) throw AppError::io_errno(errno);
    if (auto written =
            confine::write_listed_file_at(staged.listed, staged.folder.get(), staged.temporary, bytes, permissions);
        !written)
        throw AppError::io_errno(written.error());
    return staged;
}

}  // namespace

StagedWrite stage_atomic_write(const confine::Landing& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions) {
    const std::string shown = utf8::lossy((target.parent_path / target.leaf).native());
    // A missing parent is passed as -1, which stage_in turns into the "parent directory missing"
    // error.
    return stage_in(target.parent_exists ? target.parent.get() : -1, target.leaf, shown, content, write_bom,
                    permissions);
}

std::uint64_t ide_atomic_write_at(int folder, const std::string& name, const std::string& shown,
                                  std::string_view content, bool write_bom, std::optional<mode_t> permissions) {
    StagedWrite staged = stage_in(folder, name, shown, content, write_bom, permissions);
    commit_staged_write(staged);
    return staged.bytes;
}

void commit_staged_write(StagedWrite& staged) {
    // One descriptor serves as source and destination folder, so the rename never leaves the
    // directory the file was staged in.
    const int dir = staged.folder.get();
    if (auto put = confine::put_listed_in_place(staged.listed, dir, staged.temporary, dir, staged.target); !put)
        throw AppError::io_errno(put.error());
}

bool commit_staged_create(StagedWrite& staged) {
    const int dir = staged.folder.get();
    auto put = confine::put_listed_in_place(staged.listed, dir, staged.temporary, dir, staged.target, RENAME_NOREPLACE);
    if (put) return true;
    // Set last, so that it is what the caller finds; it must be read before another call can
    // change it.
    errno = put.error();
    return false;
}

void discard_staged_write(StagedWrite& staged) noexcept {
    // The unlink result is ignored: this runs during cleanup, where a temporary that is already
    // gone is no error.
    staged.listed.release([&] { ::unlinkat(staged.folder.get(), staged.temporary.c_str(), 0); });
}

std::uint64_t ide_atomic_write(const confine::Landing& target, std::string_view content, bool write_bom,
                               std::optional<mode_t> permissions) {
    StagedWrite staged = stage_atomic_write(target, content, write_bom, permissions);
    commit_staged_write(staged);
    return staged.bytes;
}

}  // namespace qm::ide
