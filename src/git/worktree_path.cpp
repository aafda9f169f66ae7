/*
 * Resolves a path of the working tree in two ways, both starting from the top that
 * git_repository_workdir gives. For writing, confine::land_to_write judges the path, and
 * land_file_in_worktree repeats that step until the landing is no longer a link. For staging,
 * land_to_stage checks the spelling first and then walks without following links;
 * unstageable_reason runs it only for its refusal text.
 */
#include "git/worktree_path.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"

namespace qm::git {

std::expected<confine::Landing, WorktreePathError> land_in_worktree(git_repository* repo, std::string_view file) {
    using Kind = WorktreePathError::Kind;
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return std::unexpected(WorktreePathError{Kind::NoWorktree, "the repository has no working tree"});
    // Spaces and backslashes can be part of a file's name, so the name is taken as it stands.
    auto landed = confine::land_to_write(workdir, file, {.trim = false, .backslash_separates = false});
    if (landed) return std::move(*landed);
    // Only this refusal is reported with a system error code; every other one becomes Outside.
    if (landed.error().why == confine::Refusal::Unreachable)
        return std::unexpected(WorktreePathError{
            Kind::Unresolvable, fmt::format("the file path cannot be resolved: {}", os_error_text(landed.error().code))});
    return std::unexpected(
        WorktreePathError{Kind::Outside, fmt::format("the file path leads outside the working tree: {}", file)});
}

std::expected<confine::Landing, WorktreePathError> land_file_in_worktree(git_repository* repo, std::string_view file) {
    auto landed = land_in_worktree(repo, file);
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; landed && landed->kind == confine::TargetKind::Link; ++hops) {
        // Hops 0 to 39 each follow one link; a landing that is still a link after 40 fails, which
        // also ends a cycle.
        if (hops == 40)
            return std::unexpected(WorktreePathError{WorktreePathError::Kind::Unresolvable,
                                                     fmt::format("the file path cannot be resolved: {}", os_error_text(ELOOP))});
        // The target goes through the whole gate again, and a refusal there ends the loop and is
        // returned.
        const std::string next = landed->resolved;
        landed = land_in_worktree(repo, next);
    }
    return landed;
}

std::expected<confine::Landing, std::string> land_to_stage(git_repository* repo, std::string_view file) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return std::unexpected(std::string("the repository has no working tree"));
    // Parts are tested before normalising: "a/../b" yields "a", then "..", and is refused there.
    for (std::size_t start = 0;;) {
        const std::size_t slash = file.find('/', start);
        const std::string_view part = file.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") return std::unexpected(std::string("it is not a path inside the working tree"));
        if (confine::is_git_folder_name(part)) return std::unexpected(std::string("it is inside the Git folder"));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    auto normalised = confine::normalize_relative(file, {.trim = false, .backslash_separates = false});
    if (!normalised) return std::unexpected(std::string("it is not a path inside the working tree"));
    auto landed = confine::land_beneath(workdir, *normalised, {.follow_links = false});
    if (!landed) return std::unexpected(fmt::format("it cannot be reached: {}", os_error_text(landed.error())));
    if (!landed->link_on_way.empty())
        return std::unexpected(fmt::format("it is beyond a symbolic link ({})", landed->link_on_way));
    // This judges where the path landed, not how its parts are spelled.
    if (landed->git_folder) return std::unexpected(std::string("it is inside the Git folder"));
    return std::move(*landed);
}

std::optional<std::string> unstageable_reason(git_repository* repo, std::string_view file) {
    // Tested first because land_to_stage reports a missing working tree as a refusal.
    if (!git_repository_workdir(repo)) return std::nullopt;
    auto landed = land_to_stage(repo, file);
    if (landed) return std::nullopt;
    return landed.error();
}

}  // namespace qm::git
