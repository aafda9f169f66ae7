#include "features/automation/workflow/firing.hpp"

#include <map>

#include "features/automation/store.hpp"
#include "features/automation/workflow/run.hpp"

namespace qm::automation {
namespace {

void ignore_save_failure(const std::function<void()>& mark) {
    try {
        mark();
    } catch (const std::exception&) {
        // The next successful save writes the mark.
    }
}

// Watchers whose run is going, and whether another firing came meanwhile.
struct WatcherRuns {
    std::mutex mutex;
    std::map<std::string, bool> again;  // present while running
};

WatcherRuns& watcher_runs() {
    static WatcherRuns* runs = new WatcherRuns();  // never destroyed: runs may end at exit
    return *runs;
}

}  // namespace

std::optional<WorkflowRunResult> run_workflow_by_id(const std::shared_ptr<call::AppHandle>& app,
                                                    const std::string& workflow_id, const std::string& trigger,
                                                    const WorkflowVars& vars, const RunOptions& options) {
    auto workflow = find_workflow_def(workflow_id);
    if (!workflow) return std::nullopt;
    return run_workflow_yaml(app, workflow->id, workflow->yaml, trigger, vars, options);
}

bool InflightSchedules::try_add(const std::string& id) {
    std::lock_guard lock(mutex_);
    return ids_.insert(id).second;
}

void InflightSchedules::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
}

bool InflightSchedules::contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return ids_.contains(id);
}

void fire_scheduled_workflow(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                             const std::string& yaml, const std::string& schedule_id,
                             std::optional<std::int64_t> next_fire_ts,
                             const std::shared_ptr<InflightSchedules>& inflight, const RunOptions& options) {
    const WorkflowRunResult run = run_workflow_yaml(app, workflow_id, yaml, "cron", {}, options);
    ignore_save_failure(
        [&] { mark_schedule_fired(schedule_id, run.success, stored_error_text(run.error), next_fire_ts); });
    if (inflight) inflight->remove(schedule_id);
}

void fire_watcher_workflow(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                           const std::string& yaml, const std::string& watcher_id, const std::string& path,
                           const RunOptions& options) {
    WatcherRuns& runs = watcher_runs();
    {
        std::lock_guard lock(runs.mutex);
        auto [it, first] = runs.again.try_emplace(watcher_id, false);
        if (!first) {
            it->second = true;
            return;
        }
    }
    const WorkflowVars payload{{"watched_path", nlohmann::json(path)}};
    while (true) {
        const WorkflowRunResult run = run_workflow_yaml(app, workflow_id, yaml, "watcher", payload, options);
        ignore_save_failure([&] { mark_watcher_fired(watcher_id, run.success, stored_error_text(run.error)); });
        std::lock_guard lock(runs.mutex);
        auto it = runs.again.find(watcher_id);
        if (!it->second) {
            runs.again.erase(it);
            return;
        }
        it->second = false;
    }
}

}  // namespace qm::automation
