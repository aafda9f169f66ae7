/*
 * Passes sync job control from the window to the jobs store: state changes for named jobs or for
 * all jobs in one state, the settings list and the resume crumbs, each inside call::blocking_job.
 * The defaults of a destination form come from a constant table instead, so they are looked up
 * directly.
 */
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

namespace qm::sync::commands {

// Differs from sync_resume only in the state it asks for; both hand the whole id list to one store
// call, so a bad id can fail the list as a unit.
call::Answer sync_pause(call::Call& call) {
    auto ids = call::Args(call).req<std::vector<std::string>>("ids");
    return call::record_answer(call::blocking_job(
        [ids = std::move(ids)] { return sync::set_sync_jobs_state(sync::SyncJobState::paused, ids); }));
}

call::Answer sync_resume(call::Call& call) {
    auto ids = call::Args(call).req<std::vector<std::string>>("ids");
    return call::record_answer(call::blocking_job(
        [ids = std::move(ids)] { return sync::set_sync_jobs_state(sync::SyncJobState::active, ids); }));
}

call::Answer sync_pause_all(call::Call&) {
    // The first state selects the jobs, the second is what they become. Jobs that are active,
    // paused and cancelled end up paused, paused and cancelled.
    return call::record_answer(call::blocking_job(
        [] { return sync::set_all_sync_jobs_state(sync::SyncJobState::active, sync::SyncJobState::paused); }));
}

// The call does not carry which jobs were paused one by one, so those are resumed along with the
// ones sync_pause_all stopped.
call::Answer sync_resume_all(call::Call&) {
    return call::record_answer(call::blocking_job(
        [] { return sync::set_all_sync_jobs_state(sync::SyncJobState::paused, sync::SyncJobState::active); }));
}

call::Answer sync_jobs_list_with_meta(call::Call&) {
    return call::record_answer(call::blocking_job([] { return sync::list_sync_jobs_with_meta(); }));
}

call::Answer sync_resume_crumb_clear(call::Call& call) {
    auto job_id = call::Args(call).req<std::string>("jobId");
    return call::record_answer(
        call::blocking_job([job_id = std::move(job_id)] { return sync::clear_resume_crumb(job_id); }));
}

call::Answer backup_destination_defaults(call::Call& call) {
    auto kind = call::Args(call).req<std::string>("kind");
    auto row = sync::destination_defaults(kind);
    // An empty optional means the name matched no kind; "nosuch" fails with "unknown destination
    // kind 'nosuch'".
    if (!row) throw call::CommandFailure(fmt::format("unknown destination kind '{}'", kind));
    return call::record_answer(*row);
}

}  // namespace qm::sync::commands
