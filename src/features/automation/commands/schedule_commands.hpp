#pragma once
// The schedules of stored workflows, and the check of a cron expression.
#include "core/call/wrapper.hpp"

namespace qm::automation::commands {

// No arguments: array of Schedule, in store order.
call::Answer automation_schedule_list(call::Call& call);
// `req`: CreateScheduleRequest; the new Schedule.
call::Answer automation_schedule_create(call::Call& call);
// `req`: UpdateScheduleRequest; the changed Schedule.
call::Answer automation_schedule_update(call::Call& call);
// `id`: text; whether a schedule was removed.
call::Answer automation_schedule_delete(call::Call& call);
// `cron`: text, `count`: optional number; CronValidateResult.
call::Answer automation_cron_validate(call::Call& call);

}  // namespace qm::automation::commands
