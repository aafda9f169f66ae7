#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/commands/smart_commands.hpp"
#include "features/automation/smart/documents.hpp"
#include "features/automation/smart/lint.hpp"

namespace qm::commands_smart {

ipc::Answer flow_composer_validate(ipc::Call& call) {
    return ipc::record_answer(automation::smart::validate_flow_doc(ipc::Args(call).req<automation::smart::FlowDoc>("doc")));
}

ipc::Answer flow_composer_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto doc = args.req<automation::smart::FlowDoc>("doc");
    return ipc::record_answer(automation::smart::flow_composer_set(repo, doc));
}

ipc::Answer flow_composer_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::flow_composer_get(ipc::Args(call).repo("repo")));
}

ipc::Answer flow_composer_clear(ipc::Call& call) {
    automation::smart::flow_composer_clear(ipc::Args(call).repo("repo"));
    return ipc::Answer(true);
}

ipc::Answer rules_yaml_validate(ipc::Call& call) {
    return ipc::record_answer(automation::smart::rules_yaml_validate(ipc::Args(call).req<std::string>("yaml")));
}

ipc::Answer rules_yaml_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::rules_yaml_set(repo, args.req<std::string>("yaml")));
}

ipc::Answer rules_yaml_get(ipc::Call& call) { return ipc::record_answer(automation::smart::rules_yaml_get(ipc::Args(call).repo("repo"))); }

ipc::Answer commit_lint_get(ipc::Call& call) {
    return ipc::record_answer(automation::smart::load_commit_lint_settings(ipc::Args(call).repo("repo")));
}

ipc::Answer commit_lint_set(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    auto enabled = args.req<bool>("enabled");
    auto command = args.opt<std::string>("command");
    auto quickfix = args.opt<std::string>("quickfixCommand");
    auto confirmed = args.opt<bool>("confirmed").value_or(false);
    return ipc::record_answer(automation::smart::commit_lint_set(repo, enabled, command, quickfix, confirmed));
}

ipc::Answer commit_lint_run(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::commit_lint_run(repo, args.opt<bool>("confirmed").value_or(false)));
}

ipc::Answer commit_lint_quickfix(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.repo("repo");
    return ipc::record_answer(automation::smart::commit_lint_quickfix(repo, args.opt<bool>("confirmed").value_or(false)));
}

}  // namespace qm::commands_smart
