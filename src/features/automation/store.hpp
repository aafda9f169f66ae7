#pragma once
// Where the automation store lives, its start-up step, and the operations the subsystem changes
// it through. The records, the loader and saver and the process-wide copy are in
// features/automation/workflow_records.hpp. Every change below holds the store's lock from the
// load to the save and returns (or throws) the save's outcome; a failed save leaves the store as
// it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/automation/workflow_records.hpp"

namespace qm::automation {

// "automation.json" in the "quillmoor" folder of the user's configuration folder; creates that
// folder with its parents on every call. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path automation_store_path();

// Start-up step: resolves the store path (its AppError is thrown), then loads the process-wide
// store (automation_store_snapshot), which never fails.
void init_automation();

// The first stored workflow with exactly that id.
std::optional<WorkflowDef> find_workflow_def(const std::string& id);

// Appended at the end of their lists (no check for a repeated id).
void add_workflow_def(const WorkflowDef& workflow);
void add_schedule(const Schedule& schedule);

// Removes every schedule with that id; whether one was there.
bool delete_schedule(const std::string& id);

// Puts the record at the front of the run log, which keeps the newest 200.
inline constexpr std::size_t kRunLogCap = 200;
void append_run_record(const RunRecord& record);

// The outcome of a firing on the first schedule (watcher) with that id: `last_fired_ts` now,
// `last_error` none after a success, else the error; a schedule's `next_fire_ts` as given. An id
// that is not stored changes nothing.
void mark_schedule_fired(const std::string& id, bool success, const std::optional<std::string>& error,
                         std::optional<std::int64_t> next_fire_ts);
void mark_watcher_fired(const std::string& id, bool success, const std::optional<std::string>& error);

// The scheduler's notice of a run that did not happen: `next_fire_ts` and `last_error` of the
// first schedule with that id, `last_fired_ts` kept.
void record_missed_schedule(const std::string& id, const std::optional<std::string>& error,
                            std::optional<std::int64_t> next_fire_ts);

// A new identifier: the prefix ("wf", "sched", "macro"), a hyphen and a random version-4 UUID as
// 32 lower-case hexadecimal digits.
std::string new_prefixed_id(std::string_view prefix);

// Milliseconds since the Unix epoch, now.
std::int64_t automation_now_ms();

}  // namespace qm::automation
