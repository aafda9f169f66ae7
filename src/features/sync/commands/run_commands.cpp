/*
 * Starts sync runs and restores for the window and shows their notices. The run handlers build a
 * progress sink from the call, then pass it with the request into a blocking job; run_sync_binding
 * serves both direct runs, run_sync_job the stored ones. Notices are sent from the handler, not
 * from the job.
 */
#include "features/sync/commands/run_commands.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/sync/destination_request_records.hpp"
#include "features/sync/job_run.hpp"
#include "features/sync/restore.hpp"
#include "features/sync/run_request_records.hpp"
#include "features/sync/runner.hpp"

namespace qm::sync::commands {
namespace {

// The run's progress as "sync::progress" events to the window that asked.
sync::RunProgressSink progress_events(const call::Call& call) {
    // A shared copy, captured by the sink, keeps the handle alive for as long as the sink exists,
    // independent of the call.
    std::shared_ptr<call::AppHandle> app = call.app;
    // Without an app there is nobody to send events to, so the run gets an empty sink.
    if (!app) return {};
    return [app](const sync::SyncRunProgress& p) {
        call::emit_record(*app, "sync::progress", p);
    };
}

}  // namespace

call::Answer sync_run_now(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<sync::RunRequest>("req");
    args.abs_path_in("req", request.repo_path);
    auto progress = progress_events(call);
    return call::record_answer(call::blocking_job(
        [request = std::move(request), progress] { return sync::run_sync_binding(request, progress); }));
}

call::Answer backup_broadcast_run(call::Call& call) {
    const call::Args args(call);
    auto broadcast = args.req<sync::BackupBroadcastRequest>("req");
    args.abs_path_in("req", broadcast.repo_path);
    // An empty list is refused before any run starts; sync_run_now makes no such check in its
    // handler.
    if (broadcast.destination_ids.empty())
        throw AppError::invalid("broadcast needs at least one destination id");
    sync::RunRequest request;
    // The broadcast is recast as an ordinary RunRequest so that both take the same path. Its
    // fields are moved out here, so the checks above must stay ahead of this.
    request.repo_path = std::move(broadcast.repo_path);
    request.destination_ids = std::move(broadcast.destination_ids);
    // A request naming no engine runs as bundle; a named one is kept.
    request.engine = broadcast.engine.value_or(sync::EngineKind::bundle);
    request.dry_run = broadcast.dry_run;
    auto progress = progress_events(call);
    return call::record_answer(call::blocking_job(
        [request = std::move(request), progress] { return sync::run_sync_binding(request, progress); }));
}

call::Answer sync_run_with_notify(call::Call& call) {
    auto request = call::Args(call).req<sync::RunWithNotifyRequest>("req");
    auto progress = progress_events(call);
    auto run = call::blocking_job(
        [id = std::move(request.job_id), progress] { return sync::run_sync_job(id, progress); });
    // Reached once the job has returned its result. The outcome of notify is dropped, so a notice
    // that fails to show does not change the report.
    if (run.notice && call.app) (void)call.app->notify(run.notice->title, run.notice->body);
    return call::record_answer(run.report);
}

call::Answer sync_notify_test(call::Call& call) {
    const auto notice = sync::sync_test_notice();
    if (call.app) (void)call.app->notify(notice.title, notice.body);
    // True is answered whether or not there was an app to show the notice.
    return true;
}

call::Answer sync_restore(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<sync::RestoreRequest>("req");
    args.abs_path_in("req", request.target_dir);
    // The texts of a RestoreFailure go out as they stand, so the job hands them back as values.
    struct Outcome {
        // Set on success, with failure left empty; on a RestoreFailure it is nullopt and failure
        // holds the text.
        std::optional<sync::RestoreResult> result;
        std::string failure;
    };
    auto out = call::blocking_job([request = std::move(request)] {
        try {
            return Outcome{sync::restore_from_destination(request), {}};
        } catch (const sync::RestoreFailure& e) {
            return Outcome{std::nullopt, e.what()};
        }
    });
    // The test is on result rather than on the text, so a failure with an empty message still
    // fails the call.
    if (!out.result) throw call::CommandFailure(out.failure);
    return call::record_answer(*out.result);
}

}  // namespace qm::sync::commands
