#pragma once
// The file-system steps every part of the add-on host is made of. Files the host writes are
// private (0600) and flushed to disk before they are renamed into place; folders are private
// (0700); every rename that makes a change take effect is followed by a flush of the folders it
// touched, so that after a crash the change is either wholly there or not at all. Failures are
// AppError Io with the system's text.
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::addons {

// What stands at a path: nothing when its metadata cannot be read. `follow` follows a final
// symbolic link.
std::optional<std::filesystem::file_type> entry_kind(const std::filesystem::path& path, bool follow);

inline bool is_regular(const std::filesystem::path& path, bool follow) {
    return entry_kind(path, follow) == std::filesystem::file_type::regular;
}
inline bool is_folder(const std::filesystem::path& path, bool follow) {
    return entry_kind(path, follow) == std::filesystem::file_type::directory;
}
inline bool exists_at(const std::filesystem::path& path, bool follow) { return entry_kind(path, follow).has_value(); }

// Writes the whole file (created 0600, or truncated), flushes it to disk and closes it.
// `exclusive` refuses a file that already exists.
void write_host_file(const std::filesystem::path& path, std::string_view bytes, bool exclusive = false);

// Renames `from` to `to` (both in the host's folders, on one file system), then flushes the
// folder of `to` and, when it differs, that of `from`. A failed flush after the rename is logged
// and not reported: the rename has taken effect, and undoing around it would do more harm.
void commit_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The same rename, reporting a failed flush as AppError Io too.
void commit_rename_strictly(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes one folder to disk; AppError Io on failure.
void sync_folder(const std::filesystem::path& folder);

// Creates the one folder (0700); its parent must exist and nothing may stand at the path.
void make_folder(const std::filesystem::path& path);

// Creates the folder and its missing parents (0700); an existing folder is fine.
void make_folders(const std::filesystem::path& path);

// Removes a file (or a link, not its target).
void remove_file(const std::filesystem::path& path);

// Removes a folder with everything in it; links inside are removed, never followed.
void remove_tree(const std::filesystem::path& path);

// Removes what stands at the path, ignoring every failure (clean-up after an error that is the
// one reported).
void remove_quietly(const std::filesystem::path& path) noexcept;

}  // namespace qm::addons
