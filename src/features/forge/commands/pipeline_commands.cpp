/*
 * Lists the jobs of a pipeline run and starts one job again, for a repository given by local path.
 * Both handlers replace the request's repo_path with what repo_in returns before queuing the work,
 * so the job sees only that value.
 */
#include "features/forge/commands/pipeline_commands.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "features/forge/pipeline_watch.hpp"

namespace qm::forge::commands {

call::Answer forge_pipeline_jobs(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::PipelineJobsReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    return call::record_answer(call::blocking_job(
        [req = std::move(req)] { return forge::pipeline_jobs_for_repo(req.repo_path, req.pipeline_id); }));
}

call::Answer multiforge_pipeline_retry(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::PipelineRetryReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    // The job id arrives unsigned but is passed on signed. 9223372036854775807 is accepted;
    // 9223372036854775808 is refused here, as the cast below would turn it into a negative id.
    if (req.job_id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw AppError::invalid("job id out of range");
    return call::record_answer(call::blocking_job([req = std::move(req)] {
        return forge::retry_pipeline_job(req.repo_path, static_cast<std::int64_t>(req.job_id));
    }));
}

}  // namespace qm::forge::commands
