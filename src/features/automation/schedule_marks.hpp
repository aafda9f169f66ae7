#pragma once
// What the scheduler notes on a schedule or watcher after it fired, and the workflow lookup the
// firing paths share. Each change is one step made to the newest automation.json under its lock.
#include <cstdint>
#include <optional>
#include <string>

#include "features/automation/workflow_records.hpp"

namespace qm::automation {

// The first workflow of the store whose id equals `id` byte for byte.
std::optional<WorkflowDef> find_workflow_def(const AutomationStore& store, const std::string& id);

// On the first schedule with that id: `last_fired_ts` now, `next_fire_ts` the given time (none
// clears it) and `last_error` the message when `ok` is false, none when true. The store is saved
// also when no schedule has that id. Throws the store's AppError.
void mark_schedule_fired(const std::string& schedule_id, bool ok, const std::string& message,
                         std::optional<std::int64_t> next_fire_ms);

// On the first watcher with that id: `last_fired_ts` now and `last_error` as above; saved as above.
void mark_watcher_fired(const std::string& watcher_id, bool ok, const std::string& message);

// The current time in epoch milliseconds.
std::int64_t automation_now_ms();

}  // namespace qm::automation
