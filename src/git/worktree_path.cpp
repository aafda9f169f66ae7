#include "git/worktree_path.hpp"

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

}  // namespace qm::git
