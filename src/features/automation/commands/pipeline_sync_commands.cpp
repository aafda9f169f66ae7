/*
 * Runs a pipeline sync for the requested repositories, then acts on what it found: each
 * notification goes to the application handle and each change spawns a task that fires the
 * repository's post-CI triggers. The answer is built afterwards and does not wait for those tasks.
 */
#include "features/automation/commands/pipeline_sync_commands.hpp"

#include <memory>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/runtime.hpp"
#include "features/automation/smart/triggers.hpp"
#include "features/forge/pipeline_watch.hpp"

namespace qm::automation::commands {

call::Answer forge_pipelines_sync(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::PipelineWatchReq>("req");
    // One spelling per repository, so its watch keys and account bindings are found again
    // whichever spelling the window used.
    req.paths = args.repos_in("req", std::move(req.paths));
    const forge::PipelineSyncOutcome outcome =
        call::blocking_job([req = std::move(req)] { return forge::pipelines_sync(req); });

    // Copied into each task, so the handle stays valid after this call returns; without one, the
    // sync still answers but notifies and triggers nothing.
    const std::shared_ptr<call::AppHandle> app = call.app;
    if (app) {
        for (const auto& entry : outcome.watch.notifications) (void)app->notify(entry.title, entry.body);
        for (const auto& change : outcome.watch.changes) {
            rt::spawn([app, repo = change.repo_path, status = change.status] {
                automation::smart::fire_post_ci_triggers(app, repo, status);
            });
        }
    }
    return call::record_answer(outcome.result);
}

}  // namespace qm::automation::commands
