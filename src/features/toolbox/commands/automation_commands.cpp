#include "features/toolbox/commands/automation_commands.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"
#include "features/toolbox/automation/user_scripts.hpp"
#include "features/toolbox/automation/visual_graphs.hpp"
#include "features/toolbox/automation/workflows.hpp"
#include "features/toolbox/automation_records.hpp"

namespace qm::commands_toolbox {
namespace {

using toolbox::ToolboxAutomationStore;

std::string new_id(const char* prefix) { return std::string(prefix) + "_" + uuid::new_v4_simple(); }

// Removes every item of `list` whose id is `id`.
template <class T>
void remove_by_id(std::vector<T>& list, const std::string& id) {
    std::erase_if(list, [&](const T& item) { return item.id == id; });
}

// The first item of `list` whose id is `id`, or nullptr.
template <class T>
T* first_by_id(std::vector<T>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Removes by the `id` argument and answers null.
template <class T>
ipc::Answer delete_by_id(ipc::Call& call, std::vector<T> ToolboxAutomationStore::*list) {
    const auto id = ipc::Args(call).req<std::string>("id");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { remove_by_id(s.*list, id); });
    return nullptr;
}

// Appends `item` and answers it as saved.
template <class T>
ipc::Answer append(std::vector<T> ToolboxAutomationStore::*list, const T& item) {
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { (s.*list).push_back(item); });
    return ipc::record_answer(item);
}

template <class T>
ipc::Answer list_of(std::vector<T> ToolboxAutomationStore::*list) {
    return ipc::record_answer(toolbox::toolbox_automation_snapshot().*list);
}

}  // namespace

ipc::Answer automation_workflow_validate(ipc::Call& call) {
    return ipc::record_answer(toolbox::automation_workflow_validate(ipc::Args(call).req<std::string>("yaml")));
}

ipc::Answer automation_workflow_save(ipc::Call& call) {
    ipc::Args args(call);
    const std::int64_t now = time_text::unix_now_ms();
    return append(&ToolboxAutomationStore::workflows,
                  toolbox::AutomationWorkflow{new_id("wf"), args.req<std::string>("name"), args.req<std::string>("yaml"),
                                              now, now});
}

ipc::Answer automation_workflow_list(ipc::Call&) { return list_of(&ToolboxAutomationStore::workflows); }

ipc::Answer automation_workflow_delete(ipc::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::workflows); }

ipc::Answer visual_workflow_load(ipc::Call& call) {
    return ipc::record_answer(toolbox::visual_workflow_load(ipc::Args(call).req<std::string>("workflowId")));
}

ipc::Answer visual_workflow_save(ipc::Call& call) {
    toolbox::visual_workflow_save(ipc::Args(call).req<toolbox::VisualGraph>("graph"));
    return nullptr;
}

ipc::Answer pipeline_template_list(ipc::Call&) {
    const auto stored = toolbox::toolbox_automation_snapshot().templates;
    return ipc::record_answer(stored.empty() ? toolbox::builtin_pipeline_templates() : stored);
}

ipc::Answer pipeline_template_delete(ipc::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::templates); }

ipc::Answer automation_var_list(ipc::Call&) { return ipc::record_answer(toolbox::toolbox_automation_snapshot().vars); }

ipc::Answer automation_var_set(ipc::Call& call) {
    ipc::Args args(call);
    const auto key = args.req<std::string>("key");
    const auto value = args.req<std::string>("value");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { s.vars[key] = value; });
    return nullptr;
}

ipc::Answer automation_var_remove(ipc::Call& call) {
    const auto key = ipc::Args(call).req<std::string>("key");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { s.vars.erase(key); });
    return nullptr;
}

ipc::Answer automation_watcher_add(ipc::Call& call) {
    ipc::Args args(call);
    return append(&ToolboxAutomationStore::watchers,
                  toolbox::AutomationWatcher{new_id("wch"), args.req<std::string>("kind"),
                                             args.req<std::string>("target"), args.req<std::string>("event"),
                                             args.req<std::string>("workflowId"), true, std::nullopt});
}

ipc::Answer automation_watcher_list(ipc::Call&) { return list_of(&ToolboxAutomationStore::watchers); }

ipc::Answer automation_watcher_remove(ipc::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::watchers); }

ipc::Answer automation_watcher_set_enabled(ipc::Call& call) {
    ipc::Args args(call);
    const auto id = args.req<std::string>("id");
    const bool enabled = args.req<bool>("enabled");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) {
        if (auto* w = first_by_id(s.watchers, id)) w->enabled = enabled;
    });
    return nullptr;
}

ipc::Answer automation_watcher_fire(ipc::Call& call) {
    const auto id = ipc::Args(call).req<std::string>("id");
    const std::int64_t now = time_text::unix_now_ms();
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) {
        if (auto* w = first_by_id(s.watchers, id)) w->last_fired_ts = now;
    });
    return nullptr;
}

ipc::Answer automation_macro_save(ipc::Call& call) {
    ipc::Args args(call);
    return append(&ToolboxAutomationStore::macros,
                  toolbox::AutomationMacro{new_id("mac"), args.req<std::string>("name"),
                                           args.req<std::vector<nlohmann::json>>("steps")});
}

ipc::Answer automation_macro_list(ipc::Call&) { return list_of(&ToolboxAutomationStore::macros); }

ipc::Answer automation_macro_delete(ipc::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::macros); }

ipc::Answer user_script_save(ipc::Call& call) {
    ipc::Args args(call);
    return append(&ToolboxAutomationStore::scripts,
                  toolbox::UserScript{new_id("scr"), args.req<std::string>("name"), args.req<std::string>("language"),
                                      args.req<std::string>("source"), time_text::unix_now_ms()});
}

ipc::Answer user_script_list(ipc::Call&) { return list_of(&ToolboxAutomationStore::scripts); }

ipc::Answer user_script_delete(ipc::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::scripts); }

ipc::Answer user_script_eval(ipc::Call& call) {
    return ipc::record_answer(toolbox::user_script_eval(ipc::Args(call).req<std::string>("id")));
}

}  // namespace qm::commands_toolbox
