#include "features/sync/commands/job_commands.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/sync/destination_defaults.hpp"
#include "features/sync/job_settings.hpp"
#include "features/sync/jobs_store.hpp"

namespace qm::commands_sync_jobs {

ipc::Answer sync_pause(ipc::Call& call) {
    auto ids = ipc::Args(call).req<std::vector<std::string>>("ids");
    return ipc::record_answer(commands::blocking_job(
        [ids = std::move(ids)] { return sync::set_sync_jobs_state(sync::SyncJobState::paused, ids); }));
}

ipc::Answer sync_resume(ipc::Call& call) {
    auto ids = ipc::Args(call).req<std::vector<std::string>>("ids");
    return ipc::record_answer(commands::blocking_job(
        [ids = std::move(ids)] { return sync::set_sync_jobs_state(sync::SyncJobState::active, ids); }));
}

ipc::Answer sync_pause_all(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job(
        [] { return sync::set_all_sync_jobs_state(sync::SyncJobState::active, sync::SyncJobState::paused); }));
}

ipc::Answer sync_resume_all(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job(
        [] { return sync::set_all_sync_jobs_state(sync::SyncJobState::paused, sync::SyncJobState::active); }));
}

ipc::Answer sync_jobs_list_with_meta(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return sync::list_sync_jobs_with_meta(); }));
}

ipc::Answer sync_resume_crumb_clear(ipc::Call& call) {
    auto job_id = ipc::Args(call).req<std::string>("jobId");
    return ipc::record_answer(
        commands::blocking_job([job_id = std::move(job_id)] { return sync::clear_resume_crumb(job_id); }));
}

ipc::Answer backup_destination_defaults(ipc::Call& call) {
    auto kind = ipc::Args(call).req<std::string>("kind");
    auto row = sync::destination_defaults(kind);
    if (!row) throw ipc::CommandFailure(fmt::format("unknown destination kind '{}'", kind));
    return ipc::record_answer(*row);
}

}  // namespace qm::commands_sync_jobs
