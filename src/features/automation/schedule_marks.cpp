/*
 * Records the outcome of a firing on a schedule or watcher in the automation store. Both marking
 * functions read the clock first and then edit the matching entry inside one store change, so
 * waiting for the store does not shift the recorded time.
 */
#include "features/automation/schedule_marks.hpp"

#include <chrono>

namespace qm::automation {

std::optional<WorkflowDef> find_workflow_def(const AutomationStore& store, const std::string& id) {
    for (const WorkflowDef& w : store.workflows)
        if (w.id == id) return w;
    return std::nullopt;
}

std::int64_t automation_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void mark_schedule_fired(const std::string& schedule_id, bool ok, const std::string& message,
                         std::optional<std::int64_t> next_fire_ms) {
    const std::int64_t now = automation_now_ms();
    change_automation_workflows([&](AutomationStore& store) {
        // Taken by reference, so the edits land in the store being changed; with duplicate ids
        // only the first entry is touched.
        for (Schedule& s : store.schedules) {
            if (s.id != schedule_id) continue;
            s.last_fired_ts = now;
            s.next_fire_ts = next_fire_ms;
            // The message is ignored on success, which also clears an earlier error.
            s.last_error = ok ? std::nullopt : std::optional<std::string>(message);
            break;
        }
        return true;
    });
}

void mark_watcher_fired(const std::string& watcher_id, bool ok, const std::string& message) {
    const std::int64_t now = automation_now_ms();
    change_automation_workflows([&](AutomationStore& store) {
        for (WatcherRule& w : store.watchers) {
            if (w.id != watcher_id) continue;
            w.last_fired_ts = now;
            w.last_error = ok ? std::nullopt : std::optional<std::string>(message);
            break;
        }
        return true;
    });
}

}  // namespace qm::automation
