#include "features/automation/commands/schedule_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/scheduler/schedules.hpp"
#include "features/automation/store.hpp"

namespace qm::commands_automation {

ipc::Answer automation_schedule_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return automation::list_schedules(); }));
}

ipc::Answer automation_schedule_create(ipc::Call& call) {
    auto req = ipc::Args(call).req<automation::CreateScheduleRequest>("req");
    return ipc::record_answer(
        commands::blocking_job([req] { return automation::create_schedule(req, automation::automation_now_ms()); }));
}

ipc::Answer automation_schedule_update(ipc::Call& call) {
    auto req = ipc::Args(call).req<automation::UpdateScheduleRequest>("req");
    return ipc::record_answer(commands::blocking_job(
        [req] { return automation::update_schedule_checked(req, automation::automation_now_ms()); }));
}

ipc::Answer automation_schedule_delete(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id] { return automation::delete_schedule(id); }));
}

ipc::Answer automation_cron_validate(ipc::Call& call) {
    ipc::Args args(call);
    auto cron = args.req<std::string>("cron");
    auto count = args.opt<std::uint64_t>("count");
    return ipc::record_answer(automation::validate_cron(cron, count, automation::automation_now_ms()));
}

}  // namespace qm::commands_automation
