#pragma once
// The developer toolbox's automation store: user scripts, macros, hotkeys, file watchers, YAML
// workflows, workflow templates, configuration-drift baselines and automation variables, kept in
// "toolbox-automation.json" in the program's configuration folder. It is a file of its own, apart
// from the automation workflow store's "automation.json", so neither store can drop the other's
// lists when it saves.
//
// Times are milliseconds since the Unix epoch. No field is defaulted: every field is required, or
// optional (absent or null gives none).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct UserScript {
    std::string id;  // "scr_" and a random version-4 UUID
    std::string name;
    std::string language;  // as saved; the toolbox runs "node", "bash" and "powershell"
    std::string source;
    std::int64_t created_ts = 0;

    bool operator==(const UserScript&) const = default;
};

constexpr auto record_fields(const UserScript*) {
    using namespace records;
    return record<UserScript>("UserScript", req("id", &UserScript::id), req("name", &UserScript::name),
                              req("language", &UserScript::language), req("source", &UserScript::source),
                              req("created_ts", &UserScript::created_ts));
}

struct AutomationMacro {
    std::string id;
    std::string name;
    std::vector<nlohmann::json> steps;  // each kept as the JSON value it was

    bool operator==(const AutomationMacro&) const = default;
};

constexpr auto record_fields(const AutomationMacro*) {
    using namespace records;
    return record<AutomationMacro>("AutomationMacro", req("id", &AutomationMacro::id),
                                   req("name", &AutomationMacro::name), req("steps", &AutomationMacro::steps));
}

struct AutomationHotkey {
    std::string id;
    std::string binding;
    std::string script_id;  // a UserScript's id; not checked on reading

    bool operator==(const AutomationHotkey&) const = default;
};

constexpr auto record_fields(const AutomationHotkey*) {
    using namespace records;
    return record<AutomationHotkey>("AutomationHotkey", req("id", &AutomationHotkey::id),
                                    req("binding", &AutomationHotkey::binding),
                                    req("script_id", &AutomationHotkey::script_id));
}

struct AutomationWatcher {
    std::string id;  // "wch_" and a random version-4 UUID
    std::string kind;
    std::string target;
    std::string event;
    std::string workflow_id;
    bool enabled = false;
    std::optional<std::int64_t> last_fired_ts;

    bool operator==(const AutomationWatcher&) const = default;
};

constexpr auto record_fields(const AutomationWatcher*) {
    using namespace records;
    return record<AutomationWatcher>("AutomationWatcher", req("id", &AutomationWatcher::id),
                                     req("kind", &AutomationWatcher::kind), req("target", &AutomationWatcher::target),
                                     req("event", &AutomationWatcher::event),
                                     req("workflow_id", &AutomationWatcher::workflow_id),
                                     req("enabled", &AutomationWatcher::enabled),
                                     opt("last_fired_ts", &AutomationWatcher::last_fired_ts));
}

struct AutomationWorkflow {
    std::string id;
    std::string name;
    std::string yaml;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;

    bool operator==(const AutomationWorkflow&) const = default;
};

constexpr auto record_fields(const AutomationWorkflow*) {
    using namespace records;
    return record<AutomationWorkflow>("AutomationWorkflow", req("id", &AutomationWorkflow::id),
                                      req("name", &AutomationWorkflow::name), req("yaml", &AutomationWorkflow::yaml),
                                      req("created_ts", &AutomationWorkflow::created_ts),
                                      req("updated_ts", &AutomationWorkflow::updated_ts));
}

struct AutomationWorkflowTemplate {
    std::string id;
    std::string name;
    std::string category;
    std::string yaml;

    bool operator==(const AutomationWorkflowTemplate&) const = default;
};

constexpr auto record_fields(const AutomationWorkflowTemplate*) {
    using namespace records;
    return record<AutomationWorkflowTemplate>(
        "AutomationWorkflowTemplate", req("id", &AutomationWorkflowTemplate::id),
        req("name", &AutomationWorkflowTemplate::name), req("category", &AutomationWorkflowTemplate::category),
        req("yaml", &AutomationWorkflowTemplate::yaml));
}

struct DriftBaseline {
    std::string id;
    std::string name;
    std::string path;
    std::string baseline_hash;
    std::optional<std::int64_t> last_check_ts;
    std::optional<std::string> last_drift;

    bool operator==(const DriftBaseline&) const = default;
};

constexpr auto record_fields(const DriftBaseline*) {
    using namespace records;
    return record<DriftBaseline>("DriftBaseline", req("id", &DriftBaseline::id), req("name", &DriftBaseline::name),
                                 req("path", &DriftBaseline::path), req("baseline_hash", &DriftBaseline::baseline_hash),
                                 opt("last_check_ts", &DriftBaseline::last_check_ts),
                                 opt("last_drift", &DriftBaseline::last_drift));
}

struct ToolboxAutomationStore {
    std::vector<UserScript> scripts;
    std::vector<AutomationMacro> macros;
    std::vector<AutomationHotkey> hotkeys;
    std::vector<AutomationWatcher> watchers;
    std::vector<AutomationWorkflow> workflows;
    std::vector<AutomationWorkflowTemplate> templates;
    std::vector<DriftBaseline> baselines;
    std::map<std::string, std::string> vars;  // a name given twice keeps its last value

    bool operator==(const ToolboxAutomationStore&) const = default;
};

constexpr auto record_fields(const ToolboxAutomationStore*) {
    using namespace records;
    return record<ToolboxAutomationStore>(
        "ToolboxAutomationStore", req("scripts", &ToolboxAutomationStore::scripts),
        req("macros", &ToolboxAutomationStore::macros), req("hotkeys", &ToolboxAutomationStore::hotkeys),
        req("watchers", &ToolboxAutomationStore::watchers), req("workflows", &ToolboxAutomationStore::workflows),
        req("templates", &ToolboxAutomationStore::templates), req("baselines", &ToolboxAutomationStore::baselines),
        req("vars", &ToolboxAutomationStore::vars));
}

// The store file's logical name (toolbox_store_path gives its path, toolbox-automation.json).
inline constexpr const char* kAutomationStoreFile = "automation.json";

// A copy of the store as the newest file holds it (read again when another process has saved
// since). Never fails: without a configuration folder, or while the file cannot be read, it gives
// the empty store (with a logged warning) and a change then fails.
ToolboxAutomationStore toolbox_automation_snapshot();

// Runs `change` on the store as the newest file holds it and saves it (toolbox_store_update: the
// file's lock held from the load to the save). Throws AppError (the path's, the lock's, the
// load's, the save's); a failed save leaves the store unchanged, so a retry adds nothing twice.
ToolboxAutomationStore toolbox_automation_update(const std::function<void(ToolboxAutomationStore&)>& change);

// Forgets the loaded store so that the next use reads the file again (tests only).
void reset_toolbox_automation_for_tests();

}  // namespace qm::toolbox
