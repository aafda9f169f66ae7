#include "features/ide/file_ops.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/uuid.hpp"
#include "features/ide/atomic_write.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTrashFolder = ".qvx-trash";
constexpr std::string_view kTrashExclude = "/.qvx-trash/";

// What stands at `path`, links followed; nothing when its status cannot be read.
std::optional<struct stat> status_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

void create_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

[[noreturn]] void already_exists(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' already exists", rel));
}

void require_parent_folder(const ResolvedRepoPath& target) {
    auto parent = status_of(target.abs_path.parent_path());
    if (!parent || !S_ISDIR(parent->st_mode))
        throw AppError::invalid(fmt::format("parent directory missing for '{}'", target.rel_path));
}

// Makes sure the repository's info/exclude ignores the quarantine folder, so that staging
// everything (by hand or by auto-commit) never commits what was deleted. A folder that is not a
// Git working tree has nothing to tell.
void exclude_quarantine_from_git(const fs::path& root) {
    ToolRunOutput where;
    try {
        where = run_program({"git", "rev-parse", "--git-path", "info/exclude"},
                            {.cwd = root, .fence = root, .time_limit = std::chrono::seconds(30)});
    } catch (const AppError&) {
        return;  // no git to ask, and none to commit with
    }
    if (where.failed()) return;
    std::string_view line = where.stdout_text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return;
    fs::path exclude(std::string{line});
    if (exclude.is_relative()) exclude = root / exclude;

    auto existing = files::read_file(exclude, O_NOFOLLOW);
    if (!existing && existing.error() != ENOENT) throw AppError::io_errno(existing.error());
    std::string text = existing ? std::move(*existing) : std::string();
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view entry = rest.substr(0, nl);
        if (entry.ends_with('\r')) entry.remove_suffix(1);
        if (entry == kTrashExclude) return;
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += kTrashExclude;
    text += '\n';
    create_folders(exclude.parent_path());
    auto mode = status_of(exclude);
    ide_atomic_write(exclude, text, false, mode ? std::optional<mode_t>(mode->st_mode & 07777) : std::nullopt);
}

// The current UTC time as "%Y%m%dT%H%M%SZ".
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

IdeCreateResult ide_create_file(const fs::path& root, std::string_view rel, std::optional<std::string_view> content,
                                bool overwrite) {
    ResolvedRepoPath target = reject_symlink_path(root, rel);
    // A file saved over keeps its permission bits: an editor save must not drop a script's
    // execute bit.
    std::optional<mode_t> keep_mode;
    if (auto existing = status_of(target.abs_path)) {
        if (!overwrite) already_exists(target.rel_path);
        if (S_ISDIR(existing->st_mode))
            throw AppError::invalid(fmt::format("path '{}' is a directory", target.rel_path));
        if (S_ISREG(existing->st_mode)) keep_mode = existing->st_mode & 07777;
    }
    create_folders(target.abs_path.parent_path());
    const std::uint64_t written = ide_atomic_write(target.abs_path, content.value_or(""), false, keep_mode);
    return {path_to_lossy_string(root),
            target.rel_path,
            path_to_lossy_string(target.abs_path),
            overwrite ? "overwritten" : "created",
            "file",
            written};
}

IdeCreateResult ide_create_directory(const fs::path& root, std::string_view rel) {
    ResolvedRepoPath target = reject_symlink_path(root, rel);
    if (status_of(target.abs_path)) already_exists(target.rel_path);
    create_folders(target.abs_path);
    return {path_to_lossy_string(root), target.rel_path, path_to_lossy_string(target.abs_path), "created", "directory",
            std::nullopt};
}

IdeCopyResult ide_copy_file(const fs::path& root, std::string_view from, std::string_view to, bool overwrite) {
    ResolvedRepoEntry source = ide_path_kind(root, from);
    if (source.kind != "file") throw AppError::invalid(fmt::format("path '{}' is not a file", source.rel_path));
    ResolvedRepoPath target = reject_symlink_path(root, to);
    if (source.rel_path == target.rel_path) throw AppError::invalid("cannot copy a file onto itself");
    if (auto existing = status_of(target.abs_path)) {
        if (!overwrite) already_exists(target.rel_path);
        if (!S_ISREG(existing->st_mode))
            throw AppError::invalid(fmt::format("path '{}' is not a file", target.rel_path));
    }
    require_parent_folder(target);
    auto bytes = files::read_file(source.abs_path, O_NOFOLLOW);
    if (!bytes) throw AppError::io_errno(bytes.error());
    auto mode = status_of(source.abs_path);
    if (!mode) throw AppError::io_errno(errno);
    const std::uint64_t copied = ide_atomic_write(target.abs_path, *bytes, false, mode->st_mode & 07777);
    return {path_to_lossy_string(root),
            source.rel_path,
            target.rel_path,
            path_to_lossy_string(source.abs_path),
            path_to_lossy_string(target.abs_path),
            "file",
            copied};
}

IdeMoveResult ide_move_path(const fs::path& root, std::string_view from, std::string_view to) {
    ResolvedRepoEntry source = ide_path_kind(root, from);
    ResolvedRepoPath target = reject_symlink_path(root, to);
    if (status_of(target.abs_path)) already_exists(target.rel_path);
    require_parent_folder(target);
    if (source.kind == "directory" && confine::is_within(source.abs_path, target.abs_path))
        throw AppError::invalid("cannot move a directory into itself");
    // Never over something that appeared meanwhile.
    if (::renameat2(AT_FDCWD, source.abs_path.c_str(), AT_FDCWD, target.abs_path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) already_exists(target.rel_path);
        throw AppError::io_errno(errno);
    }
    return {path_to_lossy_string(root),
            source.rel_path,
            target.rel_path,
            path_to_lossy_string(source.abs_path),
            path_to_lossy_string(target.abs_path),
            source.kind};
}

std::expected<QuarantinedEntry, int> quarantine_entry(const fs::path& root, const ResolvedRepoEntry& entry) {
    const std::string folder = fmt::format("{}-{}", utc_stamp(), uuid::new_v4_simple());
    QuarantinedEntry out{fmt::format("{}/{}/{}", kTrashFolder, folder, entry.rel_path), {}};
    out.abs_path = root / out.rel_path;
    // The quarantine folder is the IDE's own: a link the repository holds in its place would carry
    // what is deleted out of the work tree or into Git's folder.
    auto trash = confine::land_beneath(root, kTrashFolder);
    if (!trash) return std::unexpected(trash.error());
    if (trash->kind != confine::TargetKind::Missing && trash->kind != confine::TargetKind::Directory)
        return std::unexpected(ENOTDIR);
    exclude_quarantine_from_git(root);
    create_folders(out.abs_path.parent_path());
    if (::rename(entry.abs_path.c_str(), out.abs_path.c_str()) != 0) return std::unexpected(errno);
    return out;
}

IdeDeleteResult ide_delete_path(const fs::path& root, std::string_view rel) {
    ResolvedRepoEntry entry = ide_path_kind(root, rel);
    auto quarantined = quarantine_entry(root, entry);
    if (!quarantined)
        throw AppError::other(fmt::format("could not quarantine '{}': {}", entry.rel_path, os_error_text(quarantined.error())));
    return {path_to_lossy_string(root), entry.rel_path, quarantined->rel_path, path_to_lossy_string(quarantined->abs_path),
            entry.kind};
}

}  // namespace qm::ide
