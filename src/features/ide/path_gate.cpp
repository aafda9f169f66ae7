#include "features/ide/path_gate.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void escapes(std::string_view rel) {
    throw AppError::invalid(fmt::format("path '{}' escapes the repo root", utf8::lossy(rel)));
}

[[noreturn]] void reserved_refused(std::string_view rel) {
    throw AppError::invalid(fmt::format("path '{}' targets a reserved IDE directory", utf8::lossy(rel)));
}

[[noreturn]] void symlink_refused(std::string_view rel) {
    throw AppError::invalid(fmt::format("path '{}' is a symlink and cannot be edited", rel));
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Git's folder, the quarantine of deleted entries and the IDE's own metadata: a path through
// any of them could rewrite history, resurrect or destroy what was deleted, or plant settings.
bool is_reserved_component(std::string_view part) {
    return ascii_equal_ignoring_case(part, ".git") || ascii_equal_ignoring_case(part, ".qvx-trash") ||
           ascii_equal_ignoring_case(part, ".qvx");
}

bool has_reserved_component(std::string_view normalised) {
    std::size_t i = 0;
    while (i <= normalised.size()) {
        std::size_t slash = normalised.find('/', i);
        if (slash == std::string::npos) slash = normalised.size();
        if (is_reserved_component(normalised.substr(i, slash - i))) return true;
        i = slash + 1;
    }
    return false;
}

// Where the normalised path really lands; refuses one that leaves the root or reaches a reserved
// folder, by name or through links.
confine::Landing land(const fs::path& root, std::string_view rel, const std::string& normalised) {
    auto landed = confine::land_beneath(root, normalised);
    if (!landed) throw AppError::io_errno(landed.error());
    if (landed->escapes) escapes(rel);
    if (landed->git_folder || has_reserved_component(landed->resolved)) reserved_refused(rel);
    return std::move(*landed);
}

}  // namespace

std::string path_to_lossy_string(const fs::path& path) { return utf8::lossy(path.native()); }

std::string not_editable_message(std::string_view rel_path) {
    return fmt::format("path '{}' is not an editable UTF-8 file", rel_path);
}

fs::path ide_resolve_repo_root(std::string_view repo_path) {
    const std::string_view trimmed = utf8::trim_white_space(repo_path);
    if (trimmed.empty()) throw AppError::invalid("repo_path is required");
    auto canonical = trimmed.find('\0') != std::string_view::npos
                         ? std::expected<fs::path, int>(std::unexpected(EINVAL))
                         : confine::real_path(fs::path(std::string(trimmed)));
    if (!canonical)
        throw AppError::other(fmt::format("cannot canonicalize repo path '{}': {}", utf8::lossy(repo_path),
                                          os_error_text(canonical.error())));
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::repo_not_found(utf8::lossy(repo_path));
    return *canonical;
}

std::string normalize_rel_path(std::string_view rel) {
    auto normalised = confine::normalize_relative(rel);
    if (normalised) return std::move(*normalised);
    if (normalised.error() == confine::RelRefusal::Empty) throw AppError::invalid("rel_path is required");
    escapes(rel);
}

ResolvedRepoPath ide_resolve_repo_path(const fs::path& root, std::string_view rel) {
    std::string normalised = normalize_rel_path(rel);
    confine::Landing landed = land(root, rel, normalised);
    return {landed.root / normalised, std::move(normalised)};
}

void reject_reserved_ide_path(std::string_view rel) {
    if (has_reserved_component(normalize_rel_path(rel))) reserved_refused(rel);
}

void reject_reserved_ide_path(const fs::path& root, std::string_view rel) {
    const std::string normalised = normalize_rel_path(rel);
    if (has_reserved_component(normalised)) reserved_refused(rel);
    auto landed = confine::land_beneath(root, normalised);
    if (landed && !landed->escapes && (landed->git_folder || has_reserved_component(landed->resolved)))
        reserved_refused(rel);
}

bool ide_path_is_reserved(const fs::path& root, std::string_view rel) {
    try {
        reject_reserved_ide_path(root, rel);
        return false;
    } catch (const AppError&) {
        return true;
    }
}

ResolvedRepoPath reject_symlink_path(const fs::path& root, std::string_view rel) {
    reject_reserved_ide_path(rel);
    ResolvedRepoPath resolved = ide_resolve_repo_path(root, rel);
    struct stat st {};
    if (::stat(resolved.abs_path.c_str(), &st) != 0) return resolved;
    if (::lstat(resolved.abs_path.c_str(), &st) != 0) throw AppError::io_errno(errno);
    if (S_ISLNK(st.st_mode)) symlink_refused(resolved.rel_path);
    return resolved;
}

ResolvedRepoEntry ide_path_kind(const fs::path& root, std::string_view rel) {
    reject_reserved_ide_path(rel);
    ResolvedRepoPath resolved = ide_resolve_repo_path(root, rel);
    struct stat st {};
    if (::lstat(resolved.abs_path.c_str(), &st) != 0)
        throw AppError::other(
            fmt::format("path '{}' not found or unreadable: {}", resolved.rel_path, os_error_text(errno)));
    if (S_ISLNK(st.st_mode)) symlink_refused(resolved.rel_path);
    std::string kind;
    if (S_ISDIR(st.st_mode)) kind = "directory";
    else if (S_ISREG(st.st_mode)) kind = "file";
    else throw AppError::invalid(fmt::format("path '{}' is not a file or directory", resolved.rel_path));
    return {std::move(resolved.abs_path), std::move(resolved.rel_path), std::move(kind)};
}

std::optional<EditableTextFile> read_editable_text_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (::stat(path.c_str(), &st) != 0) throw AppError::io_errno(errno);
    if (static_cast<std::uint64_t>(st.st_size) > kEditableFileLimit) return std::nullopt;
    // Read without following a link, and never more than the limit: the file may have been
    // replaced or have grown since it was looked at.
    auto bytes = files::read_regular_file(path, kEditableFileLimit, O_NOFOLLOW);
    if (!bytes) {
        if (bytes.error() == files::kNotRegularFile || bytes.error() == ELOOP) return std::nullopt;
        throw AppError::io_errno(bytes.error());
    }
    std::string& content = *bytes;
    if (content.size() > kEditableFileLimit) return std::nullopt;
    const std::size_t probe = std::min(content.size(), kNulProbeBytes);
    if (std::memchr(content.data(), '\0', probe) != nullptr) return std::nullopt;
    EditableTextFile out;
    out.size = content.size();
    out.mode = st.st_mode & 07777;
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content.erase(0, 3);
        out.had_bom = true;
    }
    if (!utf8::is_valid(content)) return std::nullopt;
    out.text = std::move(content);
    return out;
}

std::string to_repo_rel_path(const fs::path& root, const fs::path& path) {
    if (!confine::is_within(root, path)) return path_to_lossy_string(path);
    std::string out;
    for (const fs::path& part : path.lexically_relative(root)) {
        if (part.empty() || part == ".") continue;
        if (!out.empty()) out += '/';
        out += utf8::lossy(part.native());
    }
    return out;
}

}  // namespace qm::ide
