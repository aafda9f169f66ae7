#pragma once
// CI pipelines across repositories: the watch sync (new failures and recoveries become
// notifications and start the repositories' post-CI triggers), one run's jobs, one job again.
#include "core/call/wrapper.hpp"

namespace qm::commands_pipelines {

// `req`: PipelineWatchReq {paths, include_jobs}; a PipelineSyncResult {pipelines, notified,
// watched}. Each new notification is also shown on the desktop.
call::Answer forge_pipelines_sync(call::Call& call);
// `req`: PipelineJobsReq {repo_path, pipeline_id}; the run's jobs.
call::Answer forge_pipeline_jobs(call::Call& call);
// `req`: PipelineRetryReq {repo_path, job_id}; the new job's page on GitLab, "" on GitHub.
call::Answer multiforge_pipeline_retry(call::Call& call);

}  // namespace qm::commands_pipelines
