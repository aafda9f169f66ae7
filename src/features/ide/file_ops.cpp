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

// What stands at the landing's target, links followed; nothing when its status cannot be read
// (or its folder does not exist yet).
std::optional<struct stat> status_of(const confine::Landing& landed) {
    struct stat st {};
    if (!landed.parent_exists || ::fstatat(landed.parent.get(), landed.leaf.c_str(), &st, 0) != 0) return std::nullopt;
    return st;
}

// The folders missing on the way to the target, made under the folder the gate held.
void create_folders(confine::Landing& landed) {
    if (auto made = confine::make_parent_folders(landed); !made) throw AppError::io_errno(made.error());
}

[[noreturn]] void already_exists(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' already exists", rel));
}

void require_parent_folder(const ResolvedRepoPath& target) {
    if (!target.landing->parent_exists)
        throw AppError::invalid(fmt::format("parent directory missing for '{}'", target.rel_path));
}

// Makes sure the repository's info/exclude ignores the quarantine folder, so that staging
// everything (by hand or by auto-commit) never commits what was deleted. A folder that is not a
// Git working tree has nothing to tell. The exclude file is one of the few the IDE writes in
// Git's folder, so it passes the gate's own entry for that.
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
    const fs::path folder = exclude.parent_path();
    auto landed = confine::land_to_write_in_git_folder(folder.parent_path(),
                                                       (folder.filename() / exclude.filename()).string());
    if (!landed) {
        if (landed.error().why == confine::Refusal::Unreachable) throw AppError::io_errno(landed.error().code);
        throw AppError::io_errno(ENOTDIR);
    }
    std::string text;
    std::optional<mode_t> mode;
    if (landed->parent_exists) {
        auto opened = confine::open_landed_file(*landed);
        if (!opened && opened.error() != ENOENT) throw AppError::io_errno(opened.error());
        if (opened) {
            struct stat st {};
            if (::fstat(opened->get(), &st) != 0) throw AppError::io_errno(errno);
            mode = st.st_mode & 07777;
            auto existing = files::read_to_end(opened->get());
            if (!existing) throw AppError::io_errno(existing.error());
            text = std::move(*existing);
        }
    }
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
    create_folders(*landed);
    ide_atomic_write(*landed, text, false, mode);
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
    confine::Landing& landed = *target.landing;
    // A file saved over keeps its permission bits: an editor save must not drop a script's
    // execute bit.
    std::optional<mode_t> keep_mode;
    if (auto existing = status_of(landed)) {
        if (!overwrite) already_exists(target.rel_path);
        if (S_ISDIR(existing->st_mode))
            throw AppError::invalid(fmt::format("path '{}' is a directory", target.rel_path));
        if (S_ISREG(existing->st_mode)) keep_mode = existing->st_mode & 07777;
    }
    create_folders(landed);
    const std::uint64_t written = ide_atomic_write(landed, content.value_or(""), false, keep_mode);
    return {path_to_lossy_string(root),
            target.rel_path,
            path_to_lossy_string(target.abs_path),
            overwrite ? "overwritten" : "created",
            "file",
            written};
}

IdeCreateResult ide_create_directory(const fs::path& root, std::string_view rel) {
    ResolvedRepoPath target = reject_symlink_path(root, rel);
    confine::Landing& landed = *target.landing;
    if (status_of(landed)) already_exists(target.rel_path);
    create_folders(landed);
    if (::mkdirat(landed.parent.get(), landed.leaf.c_str(), 0777) != 0) {
        if (errno == EEXIST) already_exists(target.rel_path);
        throw AppError::io_errno(errno);
    }
    return {path_to_lossy_string(root), target.rel_path, path_to_lossy_string(target.abs_path), "created", "directory",
            std::nullopt};
}

IdeCopyResult ide_copy_file(const fs::path& root, std::string_view from, std::string_view to, bool overwrite) {
    ResolvedRepoEntry source = ide_path_kind(root, from);
    if (source.kind != "file") throw AppError::invalid(fmt::format("path '{}' is not a file", source.rel_path));
    ResolvedRepoPath target = reject_symlink_path(root, to);
    if (source.rel_path == target.rel_path) throw AppError::invalid("cannot copy a file onto itself");
    if (auto existing = status_of(*target.landing)) {
        if (!overwrite) already_exists(target.rel_path);
        if (!S_ISREG(existing->st_mode))
            throw AppError::invalid(fmt::format("path '{}' is not a file", target.rel_path));
    }
    require_parent_folder(target);
    // The bytes and the bits of the file the gate judged, read through its held folder.
    auto opened = confine::open_landed_file(*source.landing);
    if (!opened) throw AppError::io_errno(opened.error() == files::kNotRegularFile ? EINVAL : opened.error());
    struct stat st {};
    if (::fstat(opened->get(), &st) != 0) throw AppError::io_errno(errno);
    auto bytes = files::read_to_end(opened->get());
    if (!bytes) throw AppError::io_errno(bytes.error());
    const std::uint64_t copied = ide_atomic_write(*target.landing, *bytes, false, st.st_mode & 07777);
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
    if (status_of(*target.landing)) already_exists(target.rel_path);
    require_parent_folder(target);
    if (source.kind == "directory" && confine::is_within(source.abs_path, target.abs_path))
        throw AppError::invalid("cannot move a directory into itself");
    // Between the two held folders, never over something that appeared meanwhile.
    const confine::Landing& a = *source.landing;
    const confine::Landing& b = *target.landing;
    if (::renameat2(a.parent.get(), a.leaf.c_str(), b.parent.get(), b.leaf.c_str(), RENAME_NOREPLACE) != 0) {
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
    auto place = confine::land_to_write(root, out.rel_path);
    if (!place) return std::unexpected(place.error().why == confine::Refusal::Unreachable ? place.error().code : ENOTDIR);
    // No link on the way may have taken the quarantine folder's place since it was looked at.
    if (place->resolved != out.rel_path) return std::unexpected(ENOTDIR);
    create_folders(*place);
    const confine::Landing& from = *entry.landing;
    if (::renameat2(from.parent.get(), from.leaf.c_str(), place->parent.get(), place->leaf.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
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
