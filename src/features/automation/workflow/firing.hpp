#pragma once
// Running stored workflows: by id for any caller (macro play, the smart-workflow triggers), and
// the two firing bodies the scheduler starts as tasks for a due schedule and a changed watcher,
// which record the outcome on the schedule or watcher.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/call/call.hpp"
#include "features/automation/workflow/interpolate.hpp"
#include "features/automation/workflow/run_result.hpp"

namespace qm::automation {

// Runs the stored workflow with that id (its current document) under the trigger label, with
// the variables over its own; nothing when no workflow has that id (nothing runs then). The run
// records itself in the run log. Blocks until the run ends.
std::optional<WorkflowRunResult> run_workflow_by_id(const std::shared_ptr<call::AppHandle>& app,
                                                    const std::string& workflow_id, const std::string& trigger,
                                                    const WorkflowVars& vars = {}, const RunOptions& options = {});

// The scheduler's set of schedules whose runs are going: a schedule is started again only once
// its previous run has ended.
class InflightSchedules {
public:
    // False when the id is already there.
    bool try_add(const std::string& id);
    void remove(const std::string& id);
    bool contains(const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::unordered_set<std::string> ids_;
};

// Runs the workflow under the trigger "cron", marks the schedule with the outcome and the next
// firing time given, then takes the schedule out of `inflight`.
void fire_scheduled_workflow(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                             const std::string& yaml, const std::string& schedule_id,
                             std::optional<std::int64_t> next_fire_ts,
                             const std::shared_ptr<InflightSchedules>& inflight, const RunOptions& options = {});

// Runs the workflow under the trigger "watcher" with the one variable "watched_path" (the
// watcher's configured path) and marks the watcher. One run per watcher at a time: a firing
// that comes while the watcher's run is going makes one more run after it, not one each.
void fire_watcher_workflow(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                           const std::string& yaml, const std::string& watcher_id, const std::string& path,
                           const RunOptions& options = {});

}  // namespace qm::automation
