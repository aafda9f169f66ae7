#include "features/automation/store.hpp"

#include <algorithm>
#include <chrono>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"

namespace qm::automation {
namespace fs = std::filesystem;

fs::path automation_store_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    return dir / "automation.json";
}

void init_automation() {
    automation_store_path();
    (void)automation_store_snapshot();
}

std::int64_t automation_now_ms() { return time_text::unix_now_ms(); }

std::string new_prefixed_id(std::string_view prefix) {
    return std::string(prefix) + "-" + uuid::new_v4_simple();
}

std::optional<WorkflowDef> find_workflow_def(const std::string& id) {
    const AutomationStore store = automation_store_snapshot();
    for (const auto& w : store.workflows)
        if (w.id == id) return w;
    return std::nullopt;
}

void add_workflow_def(const WorkflowDef& workflow) {
    change_automation_workflows([&](AutomationStore& s) {
        s.workflows.push_back(workflow);
        return true;
    });
}

void add_schedule(const Schedule& schedule) {
    change_automation_workflows([&](AutomationStore& s) {
        s.schedules.push_back(schedule);
        return true;
    });
}

bool delete_schedule(const std::string& id) {
    bool removed = false;
    change_automation_workflows([&](AutomationStore& s) {
        const auto before = s.schedules.size();
        std::erase_if(s.schedules, [&](const Schedule& x) { return x.id == id; });
        removed = s.schedules.size() != before;
        return removed;
    });
    return removed;
}

void append_run_record(const RunRecord& record) {
    change_automation_workflows([&](AutomationStore& s) {
        s.run_log.insert(s.run_log.begin(), record);
        if (s.run_log.size() > kRunLogCap) s.run_log.resize(kRunLogCap);
        return true;
    });
}

void mark_schedule_fired(const std::string& id, bool success, const std::optional<std::string>& error,
                         std::optional<std::int64_t> next_fire_ts) {
    const std::int64_t now = automation_now_ms();
    change_automation_workflows([&](AutomationStore& s) {
        auto it = std::find_if(s.schedules.begin(), s.schedules.end(), [&](const Schedule& x) { return x.id == id; });
        if (it == s.schedules.end()) return false;
        it->last_fired_ts = now;
        it->next_fire_ts = next_fire_ts;
        it->last_error = success ? std::nullopt : error;
        return true;
    });
}

void mark_watcher_fired(const std::string& id, bool success, const std::optional<std::string>& error) {
    const std::int64_t now = automation_now_ms();
    change_automation_workflows([&](AutomationStore& s) {
        auto it = std::find_if(s.watchers.begin(), s.watchers.end(), [&](const WatcherRule& x) { return x.id == id; });
        if (it == s.watchers.end()) return false;
        it->last_fired_ts = now;
        it->last_error = success ? std::nullopt : error;
        return true;
    });
}

void record_missed_schedule(const std::string& id, const std::optional<std::string>& error,
                            std::optional<std::int64_t> next_fire_ts) {
    change_automation_workflows([&](AutomationStore& s) {
        auto it = std::find_if(s.schedules.begin(), s.schedules.end(), [&](const Schedule& x) { return x.id == id; });
        if (it == s.schedules.end()) return false;
        it->next_fire_ts = next_fire_ts;
        it->last_error = error;
        return true;
    });
}

}  // namespace qm::automation
