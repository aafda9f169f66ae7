#pragma once
// The toolbox's automation records: workflow texts (checked, saved, listed, deleted) and their
// graphs, pipeline templates, variables, watchers, macros and user scripts (saved and run).
#include "core/call/wrapper.hpp"

namespace qm::toolbox::commands {

// `yaml`: text. WorkflowValidation.
call::Answer automation_workflow_validate(call::Call& call);
// `name`, `yaml`: texts. The new AutomationWorkflow.
call::Answer automation_workflow_save(call::Call& call);
// The stored workflows, oldest first.
call::Answer automation_workflow_list(call::Call& call);
// `id`: text. null.
call::Answer automation_workflow_delete(call::Call& call);

// `workflowId`: text. The VisualGraph stored for it, or null.
call::Answer visual_workflow_load(call::Call& call);
// `graph`: VisualGraph. Replaces the graph stored under its workflow_id. null.
call::Answer visual_workflow_save(call::Call& call);

// The stored templates, or the built-in ones while none is stored.
call::Answer pipeline_template_list(call::Call& call);
// `id`: text. null.
call::Answer pipeline_template_delete(call::Call& call);

// The variables as one object, by key.
call::Answer automation_var_list(call::Call& call);
// `key`, `value`: texts. null.
call::Answer automation_var_set(call::Call& call);
// `key`: text. null.
call::Answer automation_var_remove(call::Call& call);

// `kind`, `target`, `event`, `workflowId`: texts. The new AutomationWatcher.
call::Answer automation_watcher_add(call::Call& call);
call::Answer automation_watcher_list(call::Call& call);
// `id`: text. null.
call::Answer automation_watcher_remove(call::Call& call);
// `id`: text, `enabled`: boolean. null.
call::Answer automation_watcher_set_enabled(call::Call& call);
// `id`: text. Stamps the watcher's last firing; runs nothing. null.
call::Answer automation_watcher_fire(call::Call& call);

// `name`: text, `steps`: array. The new AutomationMacro.
call::Answer automation_macro_save(call::Call& call);
call::Answer automation_macro_list(call::Call& call);
// `id`: text. null.
call::Answer automation_macro_delete(call::Call& call);

// `name`, `language`, `source`: texts. The new UserScript.
call::Answer user_script_save(call::Call& call);
call::Answer user_script_list(call::Call& call);
// `id`: text. null.
call::Answer user_script_delete(call::Call& call);
// `id`: text. What the script printed: its standard output, then its standard error.
call::Answer user_script_eval(call::Call& call);

}  // namespace qm::toolbox::commands
