#include "features/repo/editor/editor_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git_editor {
namespace {
namespace fs = std::filesystem;

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = utf8::trim_white_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// True when `inner` is `outer` or lies below it, compared part by part (so "/repo-x" is not
// inside "/repo").
bool is_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), oe = outer.end();
    auto i = inner.begin(), ie = inner.end();
    for (; o != oe; ++o, ++i) {
        if (o->empty()) continue;  // the empty last part of a path ending in "/"
        if (i == ie || *o != *i) return false;
    }
    return true;
}

// libgit2's names of the status bits, in increasing bit order.
constexpr struct {
    unsigned bit;
    const char* name;
} kStatusBitNames[] = {
    {GIT_STATUS_INDEX_NEW, "INDEX_NEW"},
    {GIT_STATUS_INDEX_MODIFIED, "INDEX_MODIFIED"},
    {GIT_STATUS_INDEX_DELETED, "INDEX_DELETED"},
    {GIT_STATUS_INDEX_RENAMED, "INDEX_RENAMED"},
    {GIT_STATUS_INDEX_TYPECHANGE, "INDEX_TYPECHANGE"},
    {GIT_STATUS_WT_NEW, "WT_NEW"},
    {GIT_STATUS_WT_MODIFIED, "WT_MODIFIED"},
    {GIT_STATUS_WT_DELETED, "WT_DELETED"},
    {GIT_STATUS_WT_TYPECHANGE, "WT_TYPECHANGE"},
    {GIT_STATUS_WT_RENAMED, "WT_RENAMED"},
    {GIT_STATUS_WT_UNREADABLE, "WT_UNREADABLE"},
    {GIT_STATUS_IGNORED, "IGNORED"},
    {GIT_STATUS_CONFLICTED, "CONFLICTED"},
};

std::string status_raw_text(unsigned bits) {
    if (bits == 0) return "Status(0x0)";
    std::string names;
    unsigned known = 0;
    for (const auto& b : kStatusBitNames) {
        known |= b.bit;
        if (!(bits & b.bit)) continue;
        if (!names.empty()) names += " | ";
        names += b.name;
    }
    if (unsigned rest = bits & ~known) {
        if (!names.empty()) names += " | ";
        names += fmt::format("{:#x}", rest);
    }
    return "Status(" + names + ")";
}

std::string overall_status(unsigned s) {
    if (s == 0) return "clean";
    if (s & (GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_NEW)) return "added";
    if (s & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED)) return "deleted";
    if (s & (GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED)) return "renamed";
    if (s & GIT_STATUS_CONFLICTED) return "conflicted";
    return "modified";
}

std::string index_status(unsigned s) {
    if (s & GIT_STATUS_INDEX_NEW) return "added";
    if (s & GIT_STATUS_INDEX_MODIFIED) return "modified";
    if (s & GIT_STATUS_INDEX_DELETED) return "deleted";
    if (s & GIT_STATUS_INDEX_RENAMED) return "renamed";
    if (s & GIT_STATUS_INDEX_TYPECHANGE) return "typechange";
    return "clean";
}

std::string worktree_status(unsigned s) {
    if (s & GIT_STATUS_WT_NEW) return "untracked";
    if (s & GIT_STATUS_WT_MODIFIED) return "modified";
    if (s & GIT_STATUS_WT_DELETED) return "deleted";
    if (s & GIT_STATUS_WT_RENAMED) return "renamed";
    if (s & GIT_STATUS_WT_TYPECHANGE) return "typechange";
    return "clean";
}

}  // namespace

std::string repo_path_text(const fs::path& path) { return utf8::lossy(path.native()); }

fs::path ensure_git_worktree(const std::string& repo_path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(repo_path, ec);
    if (ec) throw AppError::io_errno(ec.value());
    if (!fs::is_directory(canonical, ec)) throw AppError::invalid(fmt::format("{} is not a directory", repo_path));
    struct stat st {};
    if (::stat((canonical / ".git").c_str(), &st) != 0) throw AppError::invalid(fmt::format("{} is not a git repo", repo_path));
    return canonical;
}

std::string validate_rel_path(const fs::path& repo, const std::string& rel_path) {
    std::string text(utf8::trim_white_space(rel_path));
    if (text.empty()) throw AppError::invalid("rel_path is required");
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.front() == '/') throw AppError::invalid("absolute rel_path is not allowed");

    std::string normalised;
    size_t start = 0;
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        std::string_view part(text.data() + start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") throw AppError::invalid(fmt::format("invalid rel_path: {}", rel_path));
        if (!normalised.empty()) normalised += '/';
        normalised += part;
    }
    if (normalised.empty()) throw AppError::invalid("rel_path is required");

    const fs::path joined = repo / normalised;
    std::error_code ec;
    if (fs::exists(joined, ec)) {
        fs::path real = fs::canonical(joined, ec);
        if (ec) throw AppError::io_errno(ec.value());
        if (!is_within(repo, real) || !fs::is_regular_file(real, ec))
            throw AppError::invalid(fmt::format("invalid file path: {}", normalised));
    }
    return normalised;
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
        if (!revspec) revspec = name;
        return {kind, std::move(name), std::move(revspec)};
    }
    return head;
}

IdeGitFileStatus editor_file_status(const fs::path& repo_path, const std::string& rel_path) {
    git::ensure_libgit2();
    git::Repository repo;
    git::check(git_repository_open(git::out(repo), repo_path.c_str()));

    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Untracked folders are walked into: otherwise a new file in a new folder is listed only as
    // its folder, which the file's path does not match, and the file would read as clean.
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                 GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    char* path_arg = const_cast<char*>(rel_path.c_str());
    opts.pathspec = {&path_arg, 1};
    git::StatusList list;
    git::check(git_status_list_new(git::out(list), repo.get(), &opts));

    unsigned bits = 0;
    if (git_status_list_entrycount(list.get()) > 0) {
        if (const git_status_entry* entry = git_status_byindex(list.get(), 0)) bits = entry->status;
    }
    IdeGitFileStatus status;
    status.repo_path = repo_path_text(repo_path);
    status.rel_path = rel_path;
    status.status = overall_status(bits);
    status.index_status = index_status(bits);
    status.worktree_status = worktree_status(bits);
    status.raw = status_raw_text(bits);
    return status;
}

}  // namespace qm::git_editor
