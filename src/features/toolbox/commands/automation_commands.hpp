#pragma once
// The toolbox's automation records: workflow texts (checked, saved, listed, deleted) and their
// graphs, pipeline templates, variables, watchers, macros and user scripts (saved and run).
#include "core/call/wrapper.hpp"

namespace qm::commands_toolbox {

// `yaml`: text. WorkflowValidation.
ipc::Answer automation_workflow_validate(ipc::Call& call);
// `name`, `yaml`: texts. The new AutomationWorkflow.
ipc::Answer automation_workflow_save(ipc::Call& call);
// The stored workflows, oldest first.
ipc::Answer automation_workflow_list(ipc::Call& call);
// `id`: text. null.
ipc::Answer automation_workflow_delete(ipc::Call& call);

// `workflowId`: text. The VisualGraph stored for it, or null.
ipc::Answer visual_workflow_load(ipc::Call& call);
// `graph`: VisualGraph. Replaces the graph stored under its workflow_id. null.
ipc::Answer visual_workflow_save(ipc::Call& call);

// The stored templates, or the built-in ones while none is stored.
ipc::Answer pipeline_template_list(ipc::Call& call);
// `id`: text. null.
ipc::Answer pipeline_template_delete(ipc::Call& call);

// The variables as one object, by key.
ipc::Answer automation_var_list(ipc::Call& call);
// `key`, `value`: texts. null.
ipc::Answer automation_var_set(ipc::Call& call);
// `key`: text. null.
ipc::Answer automation_var_remove(ipc::Call& call);

// `kind`, `target`, `event`, `workflowId`: texts. The new AutomationWatcher.
ipc::Answer automation_watcher_add(ipc::Call& call);
ipc::Answer automation_watcher_list(ipc::Call& call);
// `id`: text. null.
ipc::Answer automation_watcher_remove(ipc::Call& call);
// `id`: text, `enabled`: boolean. null.
ipc::Answer automation_watcher_set_enabled(ipc::Call& call);
// `id`: text. Stamps the watcher's last firing; runs nothing. null.
ipc::Answer automation_watcher_fire(ipc::Call& call);

// `name`: text, `steps`: array. The new AutomationMacro.
ipc::Answer automation_macro_save(ipc::Call& call);
ipc::Answer automation_macro_list(ipc::Call& call);
// `id`: text. null.
ipc::Answer automation_macro_delete(ipc::Call& call);

// `name`, `language`, `source`: texts. The new UserScript.
ipc::Answer user_script_save(ipc::Call& call);
ipc::Answer user_script_list(ipc::Call& call);
// `id`: text. null.
ipc::Answer user_script_delete(ipc::Call& call);
// `id`: text. What the script printed: its standard output, then its standard error.
ipc::Answer user_script_eval(ipc::Call& call);

}  // namespace qm::commands_toolbox
