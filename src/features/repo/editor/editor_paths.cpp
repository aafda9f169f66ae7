#include "features/repo/editor/editor_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/editor_repo.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo {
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

namespace flag = git::status_flag;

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
    const unsigned bits = git::path_status_flags(repo_path.native(), rel_path);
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
