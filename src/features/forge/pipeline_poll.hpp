#pragma once
// The most recent CI runs of one repository, read from its forge: GitHub Actions workflow runs
// or GitLab pipelines, optionally with the jobs of each run, as forge-neutral records. Nothing is
// kept between calls and nothing here decides what changed; the pipeline watch does that.
// Every function here blocks: call it from a runtime task or a blocking job.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/forge/inbox_records.hpp"
#include "features/forge/remote_url.hpp"

namespace qm::forge {

// One CI run as the watch follows it.
using PipelineRun = WatchedPipeline;

// GitHub's status and conclusion of a run or job reduced to one word: "unknown" without a
// status, "success", "failed" (failure, time-out or no conclusion), "canceled", any other
// conclusion of a completed run as it is, and an unfinished run's status as it is.
std::string github_run_status(std::string_view status, std::string_view conclusion);

// One job per element, in order; an element that is not an object gives id "0" and empty texts.
std::vector<PipelineJob> parse_github_jobs(std::vector<nlohmann::json> jobs);
std::vector<PipelineJob> parse_gitlab_jobs(std::vector<nlohmann::json> jobs);

// One page (at most 80) of a run's jobs. A status outside 200-299 gives no jobs; throws AppError
// Other "github jobs: {}" / "gitlab jobs: {}" when no answer came. `api_root` is the GitHub API
// root, `base_url` GitLab's instance root; `encoded_project` is the project path as one segment.
std::vector<PipelineJob> fetch_github_jobs(std::string_view api_root, std::string_view project_path,
                                           std::string_view token, std::int64_t run_id);
std::vector<PipelineJob> fetch_gitlab_jobs(std::string_view base_url, std::string_view encoded_project,
                                           std::string_view token, std::int64_t pipeline_id);

// The five latest GitHub runs or eight latest GitLab pipelines of `target`, in the forge's order,
// runs without an id left out; with `include_jobs` each run's jobs (empty when their listing
// fails). A status outside 200-299 or an unexpected body gives no runs. Throws AppError Other
// "github runs: {}" / "gitlab pipelines: {}" when the listing got no answer. Requests go to the
// target's API base as resolved for its host, so an enterprise GitHub is asked on its own host.
std::vector<PipelineRun> poll_repo_pipelines(const RemoteForgeInfo& target, std::string_view token,
                                             const std::string& repo_path, bool include_jobs);

// The last component of a path (trailing "/" ignored), or the whole path when it has none.
std::string path_display_name(std::string_view path);

}  // namespace qm::forge
