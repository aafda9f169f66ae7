/*
 * Turns repository and relative path texts into places that IDE code can read or write. A relative
 * text is normalised first; land() then follows its links through confine::land_beneath and
 * refuses an escape or a reserved folder. The resulting Landing travels inside ResolvedRepoPath or
 * ResolvedRepoEntry, and later status checks and reads use its held parent folder and leaf instead
 * of looking the full path up again. The overloads that take a root or a descriptor skip the
 * Landing and open beneath that folder directly. All readers end in editable_text_of, which
 * decides what counts as editable.
 */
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

// Folds only A to Z, so ".GIT" equals ".git" while bytes outside ASCII must match exactly. The
// locale has no influence.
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
    // The test is "<=" with slash set to the end when none is left, so the last component is
    // examined too. For "src/.git/x" the pieces are "src", then ".git", which matches. Whole
    // components are compared, so ".github" is not reserved.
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
    // The names tested here are those of the resolved path, not of the typed text.
    // reject_symlink_path and ide_path_kind also test the typed text before they reach this point.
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
    // System calls stop at the first NUL, so a text with one inside would resolve a shorter path
    // than the one given. EINVAL sends it down the same error path as a failed canonicalisation.
    auto canonical = trimmed.find('\0') != std::string_view::npos
                         ? std::expected<fs::path, int>(std::unexpected(EINVAL))
                         : confine::real_path(fs::path(std::string(trimmed)));
    if (!canonical)
        throw AppError::other(fmt::format("cannot canonicalize repo path '{}': {}", utf8::lossy(repo_path),
                                          os_error_text(canonical.error())));
    struct stat st {};
    // A real path can still be a plain file, or vanish after it was resolved; both are reported as
    // a repository that was not found.
    if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::repo_not_found(utf8::lossy(repo_path));
    return *canonical;
}

std::string normalize_rel_path(std::string_view rel) {
    auto normalised = confine::normalize_relative(rel);
    if (normalised) return std::move(*normalised);
    // Only an empty path has its own message. Any other refusal of the normaliser is reported as
    // an escape.
    if (normalised.error() == confine::RelRefusal::Empty) throw AppError::invalid("rel_path is required");
    escapes(rel);
}

ResolvedRepoPath ide_resolve_repo_path(const fs::path& root, std::string_view rel) {
    std::string normalised = normalize_rel_path(rel);
    confine::Landing landed = land(root, rel, normalised);
    // abs_path is built before the next line moves from both normalised and landed; joining them
    // later would read emptied values.
    fs::path abs = landed.root / normalised;
    return {std::move(abs), std::move(normalised), std::make_shared<confine::Landing>(std::move(landed))};
}

confine::Landing ide_land_for_write(const fs::path& root, std::string_view rel) {
    const std::string normalised = normalize_rel_path(rel);
    return land(root, rel, normalised);
}

void reject_reserved_ide_path(std::string_view rel) {
    if (has_reserved_component(normalize_rel_path(rel))) reserved_refused(rel);
}

// Answers only the question of reserved folders. A failed landing or an escape passes without an
// error here, and is left to ide_resolve_repo_path to report.
void reject_reserved_ide_path(const fs::path& root, std::string_view rel) {
    const std::string normalised = normalize_rel_path(rel);
    if (has_reserved_component(normalised)) reserved_refused(rel);
    auto landed = confine::land_beneath(root, normalised);
    if (landed && !landed->escapes && (landed->git_folder || has_reserved_component(landed->resolved)))
        reserved_refused(rel);
}

// Any AppError counts as reserved, including the one for a malformed text such as "../x". A caller
// that needs to tell the two apart must normalise the path itself, as move_file_refactor_preview
// does.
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
    const confine::Landing& landed = *resolved.landing;
    // Without a parent folder there is no descriptor to look through and nothing can stand at the
    // leaf, so the path is free to be created as far as links are concerned.
    if (!landed.parent_exists || landed.kind != confine::TargetKind::Link) return resolved;
    // A link whose target does not exist counts as nothing standing there.
    struct stat st {};
    // Flag 0 makes fstatat follow the link, unlike the AT_SYMLINK_NOFOLLOW in ide_path_kind.
    // Success therefore means the link leads to something, and the path is refused.
    if (::fstatat(landed.parent.get(), landed.leaf.c_str(), &st, 0) != 0) return resolved;
    symlink_refused(resolved.rel_path);
}

ResolvedRepoEntry ide_path_kind(const fs::path& root, std::string_view rel) {
    reject_reserved_ide_path(rel);
    ResolvedRepoPath resolved = ide_resolve_repo_path(root, rel);
    const confine::Landing& landed = *resolved.landing;
    struct stat st {};
    // The test of parent_exists comes first, so fstatat is not called without a parent. In that
    // case errno was not set by this check, which is why the message uses ENOENT instead.
    if (!landed.parent_exists || ::fstatat(landed.parent.get(), landed.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw AppError::other(fmt::format("path '{}' not found or unreadable: {}", resolved.rel_path,
                                          os_error_text(landed.parent_exists ? errno : ENOENT)));
    // The status was taken without following links, so a link shows up as itself and is refused
    // before its target could pass for a file or directory.
    if (S_ISLNK(st.st_mode)) symlink_refused(resolved.rel_path);
    std::string kind;
    if (S_ISDIR(st.st_mode)) kind = "directory";
    else if (S_ISREG(st.st_mode)) kind = "file";
    else throw AppError::invalid(fmt::format("path '{}' is not a file or directory", resolved.rel_path));
    return {std::move(resolved.abs_path), std::move(resolved.rel_path), std::move(kind), std::move(resolved.landing)};
}

namespace {

// The editable file behind an open descriptor (or the failure of opening it).
std::optional<EditableTextFile> editable_text_of(std::expected<files::UniqueFd, int> opened) {
    if (!opened) {
        const int code = opened.error();
        // These codes mean that no regular file can be opened at this path, which is an ordinary
        // "not editable" answer. Others, such as a denied permission, are thrown so that they are
        // not mistaken for it.
        if (code == files::kNotRegularFile || code == ELOOP || code == EISDIR || code == ENOENT || code == ENOTDIR)
            return std::nullopt;
        throw AppError::io_errno(code);
    }
    struct stat st {};
    // Size and mode come from the open descriptor, so they describe the file being read even if
    // its name has meanwhile been given to another one.
    if (::fstat(opened->get(), &st) != 0) throw AppError::io_errno(errno);
    if (static_cast<std::uint64_t>(st.st_size) > kEditableFileLimit) return std::nullopt;
    // Never more than the limit: the file may have grown since it was looked at.
    std::string content;
    // The one extra byte is what reveals a file that grew: reading 2097153 bytes proves it is over
    // the limit of 2097152, while a file of exactly the limit still passes.
    content.resize(kEditableFileLimit + 1);
    std::size_t have = 0;
    // A read may return less than was asked for, so the loop continues until end of file or a full
    // buffer. An interrupted read is simply repeated.
    while (have < content.size()) {
        const ssize_t n = ::read(opened->get(), content.data() + have, content.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AppError::io_errno(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    content.resize(have);
    if (content.size() > kEditableFileLimit) return std::nullopt;
    // A short file is probed over its whole length, a longer one only over its first 8192 bytes.
    const std::size_t probe = std::min(content.size(), kNulProbeBytes);
    if (std::memchr(content.data(), '\0', probe) != nullptr) return std::nullopt;
    EditableTextFile out;
    // The size is taken before the mark is removed, so it counts the bytes on disk: a mark and
    // five letters give a size of 8 and a text of 5 bytes.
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

}  // namespace

std::optional<EditableTextFile> read_editable_text_file(const ResolvedRepoEntry& entry) {
    return editable_text_of(confine::open_landed_file(*entry.landing));
}

std::optional<EditableTextFile> read_editable_text_file(const ResolvedRepoPath& path) {
    return editable_text_of(confine::open_landed_file(*path.landing));
}

std::optional<EditableTextFile> read_editable_text_file(int root_fd, std::string_view rel_path) {
    return editable_text_of(confine::open_file_beneath(root_fd, rel_path));
}

std::optional<EditableTextFile> read_editable_text_file(const fs::path& root, std::string_view rel_path) {
    // O_PATH holds the folder as a starting point without opening it for reading. A root that
    // cannot be opened gives nothing, not an Io error.
    const files::UniqueFd held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) return std::nullopt;
    return read_editable_text_file(held.get(), rel_path);
}

std::string to_repo_rel_path(const fs::path& root, const fs::path& path) {
    if (!confine::is_within(root, path)) return path_to_lossy_string(path);
    std::string out;
    // The relation is worked out from the text alone, without touching the disk. For the root
    // itself lexically_relative yields ".", which is skipped and leaves "". With root "/r",
    // "/r/src/a.ts" becomes "src/a.ts".
    for (const fs::path& part : path.lexically_relative(root)) {
        if (part.empty() || part == ".") continue;
        if (!out.empty()) out += '/';
        out += utf8::lossy(part.native());
    }
    return out;
}

}  // namespace qm::ide
