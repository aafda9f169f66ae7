/*
 * Checks and normalises what the editor sends before Git sees it, and turns status bits into
 * words. A repository path becomes a canonical folder, which the relative path check then needs as
 * its base. Targets are reduced to a few exact kinds that the diff code can compare literally.
 * Refused input is reported by throwing AppError, whereas an unknown target kind quietly becomes
 * HEAD.
 */
#include "features/repo/editor/editor_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "git/editor_repo.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;

// Blank text counts as absent: "  " gives nothing, " main " gives "main".
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = utf8::trim_white_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

namespace flag = git::status_flag;

// Several bits can be set at once, so the order of the tests decides. A file staged as new and
// then edited is "added" here, "added" for the index and "modified" for the work tree. A lone type
// change falls through to "modified".
std::string overall_status(unsigned s) {
    if (s == 0) return "clean";
    if (s & (flag::index_new | flag::wt_new)) return "added";
    if (s & (flag::index_deleted | flag::wt_deleted)) return "deleted";
    if (s & (flag::index_renamed | flag::wt_renamed)) return "renamed";
    if (s & flag::conflicted) return "conflicted";
    return "modified";
}

std::string index_status(unsigned s) {
    if (s & flag::index_new) return "added";
    if (s & flag::index_modified) return "modified";
    if (s & flag::index_deleted) return "deleted";
    if (s & flag::index_renamed) return "renamed";
    if (s & flag::index_typechange) return "typechange";
    return "clean";
}

// Index bits are ignored, so a fully staged edit reads "clean" here. A new file is "untracked" in
// this column though "added" overall.
std::string worktree_status(unsigned s) {
    if (s & flag::wt_new) return "untracked";
    if (s & flag::wt_modified) return "modified";
    if (s & flag::wt_deleted) return "deleted";
    if (s & flag::wt_renamed) return "renamed";
    if (s & flag::wt_typechange) return "typechange";
    return "clean";
}

}  // namespace

std::string repo_path_text(const fs::path& path) { return utf8::lossy(path.native()); }

fs::path ensure_git_worktree(const std::string& repo_path) {
    std::error_code ec;
    // Resolving links needs the folder to exist, and gives the later walk beneath it a real folder
    // to start from.
    fs::path canonical = fs::canonical(repo_path, ec);
    if (ec) throw AppError::io_errno(ec.value());
    if (!fs::is_directory(canonical, ec)) throw AppError::invalid(fmt::format("{} is not a directory", repo_path));
    struct stat st {};
    // Any kind of entry will do, so the `.git` file of a linked worktree passes too; a subfolder
    // without its own `.git` is refused.
    if (::stat((canonical / ".git").c_str(), &st) != 0) throw AppError::invalid(fmt::format("{} is not a git repo", repo_path));
    return canonical;
}

std::string validate_rel_path(const fs::path& repo, const std::string& rel_path) {
    std::string text(utf8::trim_white_space(rel_path));
    if (text.empty()) throw AppError::invalid("rel_path is required");
    // Converting first lets the next test also refuse a leading backslash; the emptiness test
    // above is what makes front() valid.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.front() == '/') throw AppError::invalid("absolute rel_path is not allowed");
    auto normalised = confine::normalize_relative(text, {.trim = false});
    if (!normalised) {
        if (normalised.error() == confine::RelRefusal::Empty) throw AppError::invalid("rel_path is required");
        throw AppError::invalid(fmt::format("invalid rel_path: {}", rel_path));
    }
    // The path gate's walk: a link on the way that leads out of the repository, or into its Git
    // folder, makes the path no file of the repository's.
    auto landed = confine::land_beneath(repo, *normalised);
    if (!landed) throw AppError::io_errno(landed.error());
    if (landed->escapes || landed->git_folder) throw AppError::invalid(fmt::format("invalid file path: {}", *normalised));
    struct stat st {};
    // A missing file or parent passes, so a path deleted from the work tree can still be asked
    // about. The zero flag follows a link, so a link to a folder is refused like the folder
    // itself.
    if (landed->parent_exists && ::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, 0) == 0 &&
        !S_ISREG(st.st_mode))
        throw AppError::invalid(fmt::format("invalid file path: {}", *normalised));
    return std::move(*normalised);
}

IdeGitDiffTarget normalize_diff_target(const std::optional<IdeGitDiffTarget>& target) {
    const IdeGitDiffTarget head{"head", "HEAD", "HEAD"};
    if (!target) return head;
    const std::string kind = utf8::ascii_lower(utf8::trim_white_space(target->kind));
    if (kind == "index") return {"index", "Index", std::nullopt};
    if (kind == "worktree") return {"worktree", "Worktree", std::nullopt};
    if (kind == "branch" || kind == "commit" || kind == "tag") {
        auto name = trimmed_or_none(target->name);
        auto revspec = trimmed_or_none(target->revspec);
        // A name alone serves as the revision: kind "branch" with name "main" gives revspec
        // "main". With neither, the revspec stays empty and the diff falls back to HEAD. The copy
        // must be made before `name` is moved below.
        if (!revspec) revspec = name;
        return {kind, std::move(name), std::move(revspec)};
    }
    // Reached by "head" and by unknown kinds; the caller's name and revspec are dropped.
    return head;
}

IdeGitFileStatus editor_file_status(const fs::path& repo_path, const std::string& rel_path) {
    return editor_file_status(repo_path, rel_path, git::path_status_flags(repo_path.native(), rel_path));
}

// Reads nothing from Git: the three words and the raw text all derive from the same bits, so they
// cannot disagree about the moment they describe.
IdeGitFileStatus editor_file_status(const fs::path& repo_path, const std::string& rel_path, unsigned bits) {
    IdeGitFileStatus status;
    status.repo_path = repo_path_text(repo_path);
    status.rel_path = rel_path;
    status.status = overall_status(bits);
    status.index_status = index_status(bits);
    status.worktree_status = worktree_status(bits);
    status.raw = git::status_flags_text(bits);
    return status;
}

}  // namespace qm::repo
