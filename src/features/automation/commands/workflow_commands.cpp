#include "features/automation/commands/workflow_commands.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/templates.hpp"

namespace qm::commands_automation {

ipc::Answer workflow_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return automation::automation_store_snapshot().workflows; }));
}

ipc::Answer workflow_macro_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] {
        std::vector<automation::WorkflowDef> macros;
        for (auto& w : automation::automation_store_snapshot().workflows)
            if (std::find(w.tags.begin(), w.tags.end(), "macro") != w.tags.end()) macros.push_back(std::move(w));
        return macros;
    }));
}

ipc::Answer workflow_macro_save(ipc::Call& call) {
    auto req = ipc::Args(call).req<automation::SaveMacroRequest>("req");
    return ipc::record_answer(
        commands::blocking_job([req] { return automation::save_macro(req, automation::automation_now_ms()); }));
}

ipc::Answer workflow_template_list(ipc::Call&) { return ipc::record_answer(automation::workflow_templates()); }

ipc::Answer workflow_template_materialize(ipc::Call& call) {
    auto req = ipc::Args(call).req<automation::MaterializeRequest>("req");
    return ipc::record_answer(commands::blocking_job(
        [req] { return automation::materialize_template(req, automation::automation_now_ms()); }));
}

ipc::Answer workflow_macro_play(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("workflowId");
    // The run waits on its steps (commands, requests, pauses): the command's own task carries it.
    return ipc::record_answer(automation::play_macro(call.app, id));
}

}  // namespace qm::commands_automation
