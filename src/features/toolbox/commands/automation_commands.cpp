/*
 * Turns calls into reads and changes of one shared automation store. A command first takes its
 * arguments from the call, then either changes the store inside a toolbox_automation_update
 * callback or answers from a snapshot of it. Small templates, told by a member pointer which list
 * to use, carry the append, list and delete commands for the different record types. Checking
 * workflow texts, handling graphs and running scripts are passed on to functions of the enclosing
 * namespace.
 */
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

namespace qm::toolbox::commands {
namespace {

using toolbox::ToolboxAutomationStore;

// The prefix shows the kind of record, as in "wf_" followed by the 32 hex digits of a random UUID.
std::string new_id(const char* prefix) { return std::string(prefix) + "_" + uuid::new_v4_simple(); }

// Removes every item of `list` whose id is `id`.
template <class T>
void remove_by_id(std::vector<T>& list, const std::string& id) {
    std::erase_if(list, [&](const T& item) { return item.id == id; });
}

// The first item of `list` whose id is `id`, or nullptr.
template <class T>
T* first_by_id(std::vector<T>& list, const std::string& id) {
    // The pointer leads into the vector itself, so a write through it changes the stored item. It
    // holds only until the list grows or shrinks, which is why callers use it inside their update
    // callback.
    auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Removes by the `id` argument and answers null.
template <class T>
call::Answer delete_by_id(call::Call& call, std::vector<T> ToolboxAutomationStore::*list) {
    // The id is read before the update starts, so an argument error leaves the store untouched. An
    // id that matches nothing removes nothing and still answers null.
    const auto id = call::Args(call).req<std::string>("id");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { remove_by_id(s.*list, id); });
    return nullptr;
}

// Appends `item` and answers it as saved.
template <class T>
call::Answer append(std::vector<T> ToolboxAutomationStore::*list, const T& item) {
    // The item is complete, id included, before the update begins. The answer is built after the
    // update returns, so an update that throws yields no answer for an unsaved record.
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { (s.*list).push_back(item); });
    return call::record_answer(item);
}

template <class T>
call::Answer list_of(std::vector<T> ToolboxAutomationStore::*list) {
    // The temporary snapshot lives until the end of this full expression, long enough for the
    // answer to be built from the list inside it.
    return call::record_answer(toolbox::toolbox_automation_snapshot().*list);
}

}  // namespace

call::Answer automation_workflow_validate(call::Call& call) {
    // The `toolbox::` prefix is needed: the unqualified name would find this command itself, which
    // takes a Call. Saving does not run this check, so a text that fails it can still be stored.
    return call::record_answer(toolbox::automation_workflow_validate(call::Args(call).req<std::string>("yaml")));
}

call::Answer automation_workflow_save(call::Call& call) {
    call::Args args(call);
    // Read once and used for both time fields, so a new workflow starts with two equal stamps.
    const std::int64_t now = time_text::unix_now_ms();
    // Saving adds a record under a fresh id each time; a second save with the same name leaves the
    // first in place.
    return append(&ToolboxAutomationStore::workflows,
                  toolbox::AutomationWorkflow{new_id("wf"), args.req<std::string>("name"), args.req<std::string>("yaml"),
                                              now, now});
}

call::Answer automation_workflow_list(call::Call&) { return list_of(&ToolboxAutomationStore::workflows); }

call::Answer automation_workflow_delete(call::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::workflows); }

call::Answer visual_workflow_load(call::Call& call) {
    return call::record_answer(toolbox::visual_workflow_load(call::Args(call).req<std::string>("workflowId")));
}

call::Answer visual_workflow_save(call::Call& call) {
    toolbox::visual_workflow_save(call::Args(call).req<toolbox::VisualGraph>("graph"));
    return nullptr;
}

call::Answer pipeline_template_list(call::Call&) {
    // Copies the list out of the temporary snapshot, so it can be tested and then answered from
    // the same state.
    const auto stored = toolbox::toolbox_automation_snapshot().templates;
    // The built-in templates are answered without being stored. Deleting one by its id therefore
    // changes nothing, and deleting the last stored template brings the built-in list back.
    return call::record_answer(stored.empty() ? toolbox::builtin_pipeline_templates() : stored);
}

call::Answer pipeline_template_delete(call::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::templates); }

call::Answer automation_var_list(call::Call&) { return call::record_answer(toolbox::toolbox_automation_snapshot().vars); }

call::Answer automation_var_set(call::Call& call) {
    call::Args args(call);
    const auto key = args.req<std::string>("key");
    const auto value = args.req<std::string>("value");
    // Adds the key or overwrites its earlier value.
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { s.vars[key] = value; });
    return nullptr;
}

call::Answer automation_var_remove(call::Call& call) {
    const auto key = call::Args(call).req<std::string>("key");
    // Erasing a key that is not there does nothing, so removing twice gives the same answer.
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) { s.vars.erase(key); });
    return nullptr;
}

call::Answer automation_watcher_add(call::Call& call) {
    call::Args args(call);
    // A new watcher starts enabled, with no last firing. The workflow id is stored as given,
    // without a look at whether such a workflow exists.
    return append(&ToolboxAutomationStore::watchers,
                  toolbox::AutomationWatcher{new_id("wch"), args.req<std::string>("kind"),
                                             args.req<std::string>("target"), args.req<std::string>("event"),
                                             args.req<std::string>("workflowId"), true, std::nullopt});
}

call::Answer automation_watcher_list(call::Call&) { return list_of(&ToolboxAutomationStore::watchers); }

call::Answer automation_watcher_remove(call::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::watchers); }

call::Answer automation_watcher_set_enabled(call::Call& call) {
    call::Args args(call);
    const auto id = args.req<std::string>("id");
    const bool enabled = args.req<bool>("enabled");
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) {
        // An unknown id is passed over and the caller still gets null, so the answer does not tell
        // whether a watcher was changed.
        if (auto* w = first_by_id(s.watchers, id)) w->enabled = enabled;
    });
    return nullptr;
}

call::Answer automation_watcher_fire(call::Call& call) {
    const auto id = call::Args(call).req<std::string>("id");
    // Taken before the update, so the stamp is the time of the call and not of the moment the
    // store is changed.
    const std::int64_t now = time_text::unix_now_ms();
    toolbox::toolbox_automation_update([&](ToolboxAutomationStore& s) {
        // `enabled` is not consulted: a disabled watcher gets its stamp too.
        if (auto* w = first_by_id(s.watchers, id)) w->last_fired_ts = now;
    });
    return nullptr;
}

call::Answer automation_macro_save(call::Call& call) {
    call::Args args(call);
    // The steps are kept as raw JSON values; nothing here looks at their contents.
    return append(&ToolboxAutomationStore::macros,
                  toolbox::AutomationMacro{new_id("mac"), args.req<std::string>("name"),
                                           args.req<std::vector<nlohmann::json>>("steps")});
}

call::Answer automation_macro_list(call::Call&) { return list_of(&ToolboxAutomationStore::macros); }

call::Answer automation_macro_delete(call::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::macros); }

call::Answer user_script_save(call::Call& call) {
    call::Args args(call);
    return append(&ToolboxAutomationStore::scripts,
                  toolbox::UserScript{new_id("scr"), args.req<std::string>("name"), args.req<std::string>("language"),
                                      args.req<std::string>("source"), time_text::unix_now_ms()});
}

call::Answer user_script_list(call::Call&) { return list_of(&ToolboxAutomationStore::scripts); }

call::Answer user_script_delete(call::Call& call) { return delete_by_id(call, &ToolboxAutomationStore::scripts); }

call::Answer user_script_eval(call::Call& call) {
    // Takes an id and no source text, so a script has to be saved before it can be run.
    return call::record_answer(toolbox::user_script_eval(call::Args(call).req<std::string>("id")));
}

}  // namespace qm::toolbox::commands
