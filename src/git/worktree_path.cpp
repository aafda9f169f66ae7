#include "git/worktree_path.hpp"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"

namespace qm::git {
namespace fs = std::filesystem;
namespace {

bool is_within(const fs::path& path, const fs::path& root) {
    fs::path rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

bool is_git_folder_name(std::string_view name) {
    return name.size() == 4 && name[0] == '.' && (name[1] | 0x20) == 'g' && (name[2] | 0x20) == 'i' &&
           (name[3] | 0x20) == 't';
}

std::expected<fs::path, WorktreePathError> real_worktree_target(git_repository* repo, const std::string& file) {
    using Kind = WorktreePathError::Kind;
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return std::unexpected(WorktreePathError{Kind::NoWorktree, "the repository has no working tree"});
    std::error_code ec;
    fs::path root = fs::canonical(workdir, ec);
    if (ec)
        return std::unexpected(WorktreePathError{
            Kind::Unresolvable, fmt::format("the working tree cannot be resolved: {}", os_error_text(ec.value()))});
    fs::path target = fs::weakly_canonical(root / file, ec);
    if (ec)
        return std::unexpected(WorktreePathError{
            Kind::Unresolvable, fmt::format("the file path cannot be resolved: {}", os_error_text(ec.value()))});

    const WorktreePathError outside{Kind::Outside, fmt::format("the file path leads outside the working tree: {}", file)};
    if (!is_within(target, root) || target.lexically_relative(root) == ".") return std::unexpected(outside);
    for (const auto& part : target.lexically_relative(root))
        if (is_git_folder_name(part.native())) return std::unexpected(outside);
    for (const char* git_dir : {git_repository_path(repo), git_repository_commondir(repo)}) {
        if (!git_dir) continue;
        fs::path real_git_dir = fs::weakly_canonical(git_dir, ec);
        if (ec) continue;
        if (target == real_git_dir || is_within(target, real_git_dir)) return std::unexpected(outside);
    }
    return target;
}

std::optional<std::string> unstageable_reason(git_repository* repo, std::string_view file) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return std::nullopt;
    fs::path at(workdir);
    bool on_disk = true;
    for (std::size_t start = 0;;) {
        const std::size_t slash = file.find('/', start);
        const std::string_view part = file.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") return "it is not a path inside the working tree";
        if (is_git_folder_name(part)) return "it is inside the Git folder";
        if (slash == std::string_view::npos) break;
        // An empty or "." part leads nowhere else; the library judges how it is written.
        if (part.empty() || part == ".") {
            start = slash + 1;
            continue;
        }
        at /= std::string(part);
        // Below a folder that is not there, nothing is on disk to lead anywhere.
        struct stat st {};
        if (on_disk && ::lstat(at.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return fmt::format("it is beyond a symbolic link ({})", file.substr(0, slash));
        } else {
            on_disk = false;
        }
        start = slash + 1;
    }
    // No link on the way: the file's place is the working tree's real place joined with it.
    std::error_code ec;
    const fs::path root = fs::canonical(workdir, ec);
    if (ec) return std::nullopt;
    const fs::path place = root / std::string(file);
    for (const char* git_dir : {git_repository_path(repo), git_repository_commondir(repo)}) {
        if (!git_dir) continue;
        const fs::path real_git_dir = fs::weakly_canonical(git_dir, ec);
        if (ec) continue;
        if (place == real_git_dir || is_within(place, real_git_dir)) return "it is inside the Git folder";
    }
    return std::nullopt;
}

}  // namespace qm::git
