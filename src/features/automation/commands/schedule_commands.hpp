#pragma once
// The schedules of stored workflows, and the check of a cron expression.
#include "core/call/wrapper.hpp"

namespace qm::commands_automation {

// No arguments: array of Schedule, in store order.
ipc::Answer automation_schedule_list(ipc::Call& call);
// `req`: CreateScheduleRequest; the new Schedule.
ipc::Answer automation_schedule_create(ipc::Call& call);
// `req`: UpdateScheduleRequest; the changed Schedule.
ipc::Answer automation_schedule_update(ipc::Call& call);
// `id`: text; whether a schedule was removed.
ipc::Answer automation_schedule_delete(ipc::Call& call);
// `cron`: text, `count`: optional number; CronValidateResult.
ipc::Answer automation_cron_validate(ipc::Call& call);

}  // namespace qm::commands_automation
