#pragma once
// Stored workflows, saved macros and the built-in templates: listing them, saving a macro,
// turning a template into a workflow and playing a workflow at once.
#include "core/call/wrapper.hpp"

namespace qm::commands_automation {

// No arguments: array of every WorkflowDef, in store order.
ipc::Answer workflow_list(ipc::Call& call);
// No arguments: the WorkflowDef records tagged "macro", in store order.
ipc::Answer workflow_macro_list(ipc::Call& call);
// `req`: SaveMacroRequest; the new WorkflowDef.
ipc::Answer workflow_macro_save(ipc::Call& call);
// No arguments: the six WorkflowTemplate records.
ipc::Answer workflow_template_list(ipc::Call& call);
// `req`: MaterializeRequest; MaterializeResult.
ipc::Answer workflow_template_materialize(ipc::Call& call);
// `workflowId`: text; the WorkflowRunResult of one run (a failed run is a result, not an error).
ipc::Answer workflow_macro_play(ipc::Call& call);

}  // namespace qm::commands_automation
