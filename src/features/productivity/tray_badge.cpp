/*
 * Gathers the badge counts in one synchronous pass over the configured repositories, followed by
 * one query for notifications. Discovery fixes the total first; the status of each readable
 * repository then feeds the other repository counters.
 */
#include "features/productivity/tray_badge.hpp"

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/workspace/notifications.hpp"
#include "git/status.hpp"

namespace qm::productivity {

TrayBadgeSnapshot tray_badge_snapshot() {
    const state::AppConfig config = state::read_config_file();
    const auto repos = discovery::find_repos(config.roots, config.extra_paths, config.max_depth);
    TrayBadgeSnapshot snap;
    snap.total_repos = static_cast<std::uint32_t>(repos.size());
    for (const auto& repo : repos) {
        git::RepoStatus status;
        try {
            status = git::repo_status_summary(repo.path);
        } catch (const AppError&) {
            // Only AppError is absorbed here; any other exception ends the whole call.
            continue;
        }
        const auto& d = status.dirty;
        // The counters overlap: a repository whose sole change is a conflict adds to both
        // dirty_repos and conflicted_repos.
        if (d.staged || d.unstaged || d.untracked || d.conflicted) ++snap.dirty_repos;
        if (status.ahead) ++snap.ahead_repos;
        if (status.behind) ++snap.behind_repos;
        if (d.conflicted) ++snap.conflicted_repos;
    }
    // Read after the repositories, so the long pass holds no store lock.
    snap.unseen_notifications =
        static_cast<std::uint32_t>(workspace::list_workspace_notifications(/*include_dismissed=*/false).size());
    return snap;
}

}  // namespace qm::productivity
