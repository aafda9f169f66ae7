#pragma once
// CI pipelines of a repository: one run's jobs, one job again. The watch sync across
// repositories answers in automation/commands, as it starts that feature's post-CI triggers.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `req`: PipelineJobsReq {repo_path, pipeline_id}; the run's jobs.
call::Answer forge_pipeline_jobs(call::Call& call);
// `req`: PipelineRetryReq {repo_path, job_id}; the new job's page on GitLab, "" on GitHub.
call::Answer multiforge_pipeline_retry(call::Call& call);

}  // namespace qm::forge::commands
