/*
 * Translates schedule calls into store operations: each reads its arguments, runs the operation
 * and wraps the result as an answer. Listing and changing go through call::blocking_job, with the
 * request copied into the job; create and update also pass the current time, read inside the job
 * when it runs.
 */
#include "features/automation/commands/schedule_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/scheduler/schedules.hpp"
#include "features/automation/store.hpp"

namespace qm::automation::commands {

call::Answer automation_schedule_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return automation::list_schedules(); }));
}

call::Answer automation_schedule_create(call::Call& call) {
    auto req = call::Args(call).req<automation::CreateScheduleRequest>("req");
    return call::record_answer(
        call::blocking_job([req] { return automation::create_schedule(req, automation::automation_now_ms()); }));
}

call::Answer automation_schedule_update(call::Call& call) {
    auto req = call::Args(call).req<automation::UpdateScheduleRequest>("req");
    return call::record_answer(call::blocking_job(
        [req] { return automation::update_schedule_checked(req, automation::automation_now_ms()); }));
}

call::Answer automation_schedule_delete(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(call::blocking_job([id] { return automation::delete_schedule(id); }));
}

call::Answer automation_cron_validate(call::Call& call) {
    call::Args args(call);
    auto cron = args.req<std::string>("cron");
    auto count = args.opt<std::uint64_t>("count");
    // Called directly rather than through a blocking job; an absent `count` is passed on as an
    // empty optional, leaving its meaning to the validator.
    return call::record_answer(automation::validate_cron(cron, count, automation::automation_now_ms()));
}

}  // namespace qm::automation::commands
