#include "features/productivity/stickies.hpp"

#include <algorithm>

#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "features/productivity/suite_store.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::productivity {
namespace {

// Changed paths as the status list counts them: staged, unstaged, untracked (each file of an
// untracked folder on its own) and conflicted; a path changed both ways counts once; renames are
// not paired, so a moved file counts as its two paths. 0 when git cannot list them; a status the
// runner refuses (a pipe git would wait on in an untracked folder) is thrown, so the widget shows
// why instead of a clean repository.
std::uint32_t dirty_count(const std::string& path) {
    try {
        git::GitOutput out =
            git::run_git(path, {"status", "--porcelain=v1", "-z", "--untracked-files=all", "--no-renames"});
        if (out.exit_code != 0) return 0;
        return static_cast<std::uint32_t>(std::count(out.stdout.begin(), out.stdout.end(), '\0'));
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::Git) throw;
        return 0;
    }
}

// The row of the repository at exactly `path` before its changes are counted; none when no
// repository is there.
std::optional<WidgetRepoRow> head_row(const std::string& path) {
    std::optional<git::RepoReader> repo = git::RepoReader::open_if_repository(path);
    if (!repo) return std::nullopt;
    return WidgetRepoRow{path, repo->head_shorthand(), 0, 0, 0, std::nullopt};
}

}  // namespace

std::optional<WidgetRepoRow> widget_row(const std::string& path) {
    std::optional<WidgetRepoRow> row = head_row(path);
    if (row) row->dirty = dirty_count(path);
    return row;
}

std::vector<WidgetRepoRow> widget_snapshot() {
    std::vector<WidgetRepoRow> rows;
    for (const std::string& path : productivity_suite_snapshot().widget_repos) {
        std::optional<WidgetRepoRow> row = head_row(path);
        if (!row) continue;
        try {
            row->dirty = dirty_count(path);
        } catch (const AppError& e) {
            row->error = sanitize_user_error(e);
        }
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace qm::productivity
