#pragma once
// Stored workflows, saved macros and the built-in templates: listing them, saving a macro,
// turning a template into a workflow and playing a workflow at once.
#include "core/call/wrapper.hpp"

namespace qm::automation::commands {

// No arguments: array of every WorkflowDef, in store order.
call::Answer workflow_list(call::Call& call);
// No arguments: the WorkflowDef records tagged "macro", in store order.
call::Answer workflow_macro_list(call::Call& call);
// `req`: SaveMacroRequest; the new WorkflowDef.
call::Answer workflow_macro_save(call::Call& call);
// No arguments: the six WorkflowTemplate records.
call::Answer workflow_template_list(call::Call& call);
// `req`: MaterializeRequest; MaterializeResult.
call::Answer workflow_template_materialize(call::Call& call);
// `workflowId`: text; the WorkflowRunResult of one run (a failed run is a result, not an error).
call::Answer workflow_macro_play(call::Call& call);

}  // namespace qm::automation::commands
