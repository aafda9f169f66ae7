#pragma once
// The pipeline watch: polls the CI runs of the repositories the front end names, compares them
// with the statuses remembered in workspace.json ("pipeline_watch"), and turns a build that
// failed, or passed again after failing, into an in-app notification. The program has no timer
// for it; each sync is one call.
//
// The map holds two kinds of key: "{repo}|p|{run id}" (the status last seen for that run) and
// "{repo}|r|{ref}" (the last terminal status, "failed" or "success", of that branch or tag).
// A repository with no key yet records its runs silently at its first sync.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/forge/pipeline_poll.hpp"
#include "features/forge/tool_request_records.hpp"
#include "features/workspace/records.hpp"

namespace qm::forge {

// At most this many repositories per sync, polled this many at a time.
inline constexpr std::size_t kPipelineSyncMaxRepos = 80;
inline constexpr std::size_t kPipelineSyncGroup = 6;

struct PipelineStatusChange {
    std::string repo_path;
    std::string status;  // "failed" or "success"

    bool operator==(const PipelineStatusChange&) const = default;
};

struct PipelineWatchOutcome {
    std::vector<workspace::NotificationEntry> notifications;  // in creation order
    std::vector<PipelineStatusChange> changes;
    std::uint32_t notified = 0;
};

// The merge on a copy of the map, without the store: what it becomes and what to announce.
// `push` creates one notification (kind, title, body, repository, link) and may throw; the merge
// then stops with that error.
struct NotificationDraft {
    std::string kind;
    std::string title;
    std::string body;
    std::string repo;
    std::optional<std::string> link;
};
using PushNotification = std::function<workspace::NotificationEntry(const NotificationDraft&)>;

// Merges `runs` into `map` (changed in place) and gives the outcome. Keys holding "|j|" go;
// a repository that came back with runs keeps run keys only for those runs, so the map stays
// as large as the forges' latest pages rather than growing with every run ever seen; its ref
// keys stay. Runs are taken oldest `updated_at` first (stable).
PipelineWatchOutcome merge_pipeline_watch(std::map<std::string, std::string>& map,
                                          const std::vector<PipelineRun>& runs, const PushNotification& push);

// The merge against the process-wide workspace store: one merge at a time; the map is copied
// under the store's read lock, notifications are pushed with no lock of the store held, and the
// map alone is replaced and saved under its write lock. Throws a notification's AppError
// (nothing stored) or the save's (the map stays in memory). `push` defaults to
// workspace::push_workspace_notification.
PipelineWatchOutcome apply_pipeline_watch(const std::vector<PipelineRun>& runs,
                                          const PushNotification& push = {});

// One repository's runs: none when its forge target or token cannot be resolved, an empty list
// when polling failed. Never throws. Blocks.
std::optional<std::vector<PipelineRun>> sync_repo_pipelines(const std::string& repo_path, bool include_jobs);

using SyncRepo = std::function<std::optional<std::vector<PipelineRun>>(const std::string&, bool)>;

struct PipelineSyncOutcome {
    PipelineSyncResult result;
    PipelineWatchOutcome watch;
};

// The whole sync: the first 80 paths in groups of six polled at once (each on the blocking
// pool), the runs gathered in path order, then one merge. Throws the merge's AppError. Blocks.
PipelineSyncOutcome pipelines_sync(const PipelineWatchReq& req, const SyncRepo& sync = sync_repo_pipelines,
                                   const PushNotification& push = {});

// ---- one run's jobs, one job again ----

// A run or pipeline id in decimal: an optional "+" or "-", then digits only, within the signed
// 64-bit range. Throws AppError Invalid "pipeline id must be numeric".
std::int64_t parse_pipeline_id(std::string_view text);

// The jobs of one run of the repository's forge, in the forge's order. Throws the target's
// errors, Invalid "pipeline id must be numeric", and Other "github jobs: {}" / "gitlab jobs: {}"
// when no answer came; any other answer that is not a job list gives none. Blocks.
std::vector<PipelineJob> pipeline_jobs_for_repo(const std::string& repo_path, std::string_view pipeline_id);

// Asks the repository's forge to run one job again; the new job's page on GitLab, "" on GitHub.
// Throws the target's errors, Other "github retry: {}" / "gitlab retry: {}" when no answer came,
// Other "github retry returned {}: {}" / "gitlab retry returned {}: {}" for a status outside
// 2xx. Blocks.
std::string retry_pipeline_job(const std::string& repo_path, std::int64_t job_id);

}  // namespace qm::forge
