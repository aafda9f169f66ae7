/*
 * Lists, saves, instantiates and plays stored workflows and macros. Store access for listing,
 * saving and materializing runs in blocking jobs, which copy the request and read the clock inside
 * the job where a time is needed. A macro is listed from the same store as the other workflows and
 * told apart by its "macro" tag.
 */
#include "features/automation/commands/workflow_commands.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/templates.hpp"

namespace qm::automation::commands {

call::Answer workflow_list(call::Call&) {
    // Takes the workflows out of a store snapshot, macros included.
    return call::record_answer(call::blocking_job([] { return automation::automation_store_snapshot().workflows; }));
}

call::Answer workflow_macro_list(call::Call&) {
    return call::record_answer(call::blocking_job([] {
        std::vector<automation::WorkflowDef> macros;
        // The tag has to match exactly, so a workflow tagged "daily" and "macro" is kept while one
        // tagged "Macro" is not; no match gives an empty array. Matches keep their store order.
        for (auto& w : automation::automation_store_snapshot().workflows)
            if (std::find(w.tags.begin(), w.tags.end(), "macro") != w.tags.end()) macros.push_back(std::move(w));
        return macros;
    }));
}

call::Answer workflow_macro_save(call::Call& call) {
    auto req = call::Args(call).req<automation::SaveMacroRequest>("req");
    return call::record_answer(
        call::blocking_job([req] { return automation::save_macro(req, automation::automation_now_ms()); }));
}

call::Answer workflow_template_list(call::Call&) { return call::record_answer(automation::workflow_templates()); }

call::Answer workflow_template_materialize(call::Call& call) {
    auto req = call::Args(call).req<automation::MaterializeRequest>("req");
    return call::record_answer(call::blocking_job(
        [req] { return automation::materialize_template(req, automation::automation_now_ms()); }));
}

call::Answer workflow_macro_play(call::Call& call) {
    auto id = call::Args(call).req<std::string>("workflowId");
    // The run waits on its steps (commands, requests, pauses): the command's own task carries it.
    return call::record_answer(automation::play_macro(call.app, id));
}

}  // namespace qm::automation::commands
