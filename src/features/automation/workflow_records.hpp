#pragma once
// The automation store's records ("automation.json": stored workflows, their cron schedules and
// path watchers, custom commands and the log of recent runs), its loader and saver, and the one
// process-wide typed copy of it. Every record is written with all of its keys in declaration
// order, an absent value as null; keys of no field are skipped when reading. Time stamps are Unix
// milliseconds. The developer toolbox keeps its own store in a file of its own, so every key
// here is this store's.
//
// The store is loaded on first use and again whenever another process (a second window,
// quillmoor-invoke) has saved the file since; a change holds the file's cross-process lock
// ("automation.json.lock") from that load to its save, so no other process's change is undone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/fields.hpp"

namespace qm::automation {

// One stored workflow.
struct WorkflowDef {
    std::string id;  // "wf-…" or "macro-…"; schedules and watchers refer to it
    std::string name;
    std::string yaml;  // the workflow document
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;
    std::vector<std::string> tags;  // "macro" marks saved macros

    bool operator==(const WorkflowDef&) const = default;
};

constexpr auto record_fields(const WorkflowDef*) {
    using namespace records;
    using R = WorkflowDef;
    return record<R>("WorkflowDef", req("id", &R::id), req("name", &R::name), req("yaml", &R::yaml),
                     def("created_ts", &R::created_ts), def("updated_ts", &R::updated_ts), def("tags", &R::tags));
}

// One cron schedule. The optional fields are not defaulted: the array form needs their elements
// (null when none).
struct Schedule {
    std::string id;
    std::string workflow_id;
    std::string cron;  // five fields, stored as given
    bool enabled = true;
    std::optional<std::int64_t> last_fired_ts;
    std::optional<std::int64_t> next_fire_ts;
    std::optional<std::string> last_error;  // none after a successful firing

    bool operator==(const Schedule&) const = default;
};

constexpr auto record_fields(const Schedule*) {
    using namespace records;
    using R = Schedule;
    return record<R>("Schedule", req("id", &R::id), req("workflow_id", &R::workflow_id), req("cron", &R::cron),
                     def("enabled", &R::enabled), opt("last_fired_ts", &R::last_fired_ts),
                     opt("next_fire_ts", &R::next_fire_ts), opt("last_error", &R::last_error));
}

// One path watcher.
struct WatcherRule {
    std::string id;
    std::string workflow_id;
    std::string path;
    bool recursive = false;
    std::optional<std::string> glob;  // file names that count must match it
    bool enabled = true;
    std::optional<std::int64_t> last_fired_ts;
    std::optional<std::string> last_error;

    bool operator==(const WatcherRule&) const = default;
};

constexpr auto record_fields(const WatcherRule*) {
    using namespace records;
    using R = WatcherRule;
    return record<R>("WatcherRule", req("id", &R::id), req("workflow_id", &R::workflow_id), req("path", &R::path),
                     def("recursive", &R::recursive), opt("glob", &R::glob), def("enabled", &R::enabled),
                     opt("last_fired_ts", &R::last_fired_ts), opt("last_error", &R::last_error));
}

// One custom command. `icon` may also be left off the end of the array form.
struct CustomCommand {
    std::string id;
    std::string label;
    std::string command;
    bool require_confirm = false;
    std::optional<std::string> icon;

    bool operator==(const CustomCommand&) const = default;
};

constexpr auto record_fields(const CustomCommand*) {
    using namespace records;
    using R = CustomCommand;
    return record<R>("CustomCommand", req("id", &R::id), req("label", &R::label), req("command", &R::command),
                     def("require_confirm", &R::require_confirm), def("icon", &R::icon));
}

// One entry of the run log.
struct RunRecord {
    std::string id;
    std::string workflow_id;
    std::string workflow_name;  // at the time of the run
    std::int64_t started_ts = 0;
    std::optional<std::int64_t> finished_ts;
    std::string trigger;  // "cron", "watcher", "macro" or the caller's label
    bool success = false;
    std::uint32_t step_count = 0;
    std::uint32_t steps_ok = 0;
    std::uint32_t steps_failed = 0;
    std::optional<std::string> error;

    bool operator==(const RunRecord&) const = default;
};

constexpr auto record_fields(const RunRecord*) {
    using namespace records;
    using R = RunRecord;
    return record<R>("RunRecord", req("id", &R::id), req("workflow_id", &R::workflow_id),
                     req("workflow_name", &R::workflow_name), req("started_ts", &R::started_ts),
                     opt("finished_ts", &R::finished_ts), req("trigger", &R::trigger), req("success", &R::success),
                     req("step_count", &R::step_count), req("steps_ok", &R::steps_ok),
                     req("steps_failed", &R::steps_failed), opt("error", &R::error));
}

// The whole file. Every field is defaulted.
struct AutomationStore {
    std::uint32_t schema_version = 0;  // carried through unchanged; a new file gets 1
    std::vector<WorkflowDef> workflows;
    std::vector<Schedule> schedules;
    std::vector<WatcherRule> watchers;
    std::vector<CustomCommand> custom_commands;
    std::vector<RunRecord> run_log;  // newest first

    // Not part of the file. Set when automation.json exists but could be neither read nor moved
    // aside: every save then fails with this error rather than overwrite what the user has.
    std::optional<AppError> unreadable;
};

constexpr auto record_fields(const AutomationStore*) {
    using namespace records;
    using R = AutomationStore;
    return record<R>("AutomationStore", def("schema_version", &R::schema_version), def("workflows", &R::workflows),
                     def("schedules", &R::schedules), def("watchers", &R::watchers),
                     def("custom_commands", &R::custom_commands), def("run_log", &R::run_log));
}

// What a new file holds: schema version 1 and five empty lists.
AutomationStore default_automation_store();

// The store a text of automation.json holds. Throws records::ReadError.
AutomationStore parse_automation_store(std::string_view text);

// The first load: a missing file gives the default store, written at once. A file that does not
// read as a store is moved aside once ("automation.json.invalid", or a name of its own when that is
// taken) and gives an empty store (schema version 0), so the next save writes a fresh file; a file
// that exists but cannot be read gives an empty store with `unreadable` set. Every failure logs
// "automation store load failed, starting empty: {}". Never throws.
AutomationStore load_automation_store();

// Writes the whole store, two-space indented, through a temporary sibling renamed over
// automation.json (mode 0600). Throws AppError: the folder's, Json, Io, or the store's
// `unreadable`.
void save_automation_store(const AutomationStore& store);

// A copy of the process-wide store as the newest file holds it.
AutomationStore automation_store_snapshot();

// Changes the process-wide store and saves it as one step made to the newest file; `apply`
// answers whether it changed anything (nothing is saved when it did not). Returns the store as
// saved. Throws AppError (the folder's, the lock's, the save's); the store then stays as it was.
AutomationStore change_automation_workflows(const std::function<bool(AutomationStore&)>& apply);

// Forgets the loaded store so that the next use reads the file again (tests only).
void reset_automation_workflows_for_tests();

}  // namespace qm::automation
