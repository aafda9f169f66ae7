/*
 * Serves the flow document, rules text and commit lint calls by passing typed arguments to the
 * smart steps and recording their results. Validation takes only the document or text, without a
 * repository, while setting, reading and clearing address one repository. Running the linter and
 * its quick fix carry a confirmation flag that decides nothing here and is handed on to the step.
 */
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/automation/commands/smart_commands.hpp"
#include "features/automation/smart/documents.hpp"
#include "features/automation/smart/lint.hpp"

namespace qm::automation::commands {

call::Answer flow_composer_validate(call::Call& call) {
    // The document is already a FlowDoc when the check starts, so the typed value and not the raw
    // argument is what gets validated.
    return call::record_answer(automation::smart::validate_flow_doc(call::Args(call).req<automation::smart::FlowDoc>("doc")));
}

call::Answer flow_composer_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto doc = args.req<automation::smart::FlowDoc>("doc");
    return call::record_answer(automation::smart::flow_composer_set(repo, doc));
}

call::Answer flow_composer_get(call::Call& call) {
    return call::record_answer(automation::smart::flow_composer_get(call::Args(call).repo("repo")));
}

call::Answer flow_composer_clear(call::Call& call) {
    automation::smart::flow_composer_clear(call::Args(call).repo("repo"));
    // Answers a fixed true once the clear has returned; an exception from it skips this line.
    return call::Answer(true);
}

call::Answer rules_yaml_validate(call::Call& call) {
    return call::record_answer(automation::smart::rules_yaml_validate(call::Args(call).req<std::string>("yaml")));
}

call::Answer rules_yaml_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::rules_yaml_set(repo, args.req<std::string>("yaml")));
}

call::Answer rules_yaml_get(call::Call& call) { return call::record_answer(automation::smart::rules_yaml_get(call::Args(call).repo("repo"))); }

call::Answer commit_lint_get(call::Call& call) {
    return call::record_answer(automation::smart::load_commit_lint_settings(call::Args(call).repo("repo")));
}

call::Answer commit_lint_set(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    auto enabled = args.req<bool>("enabled");
    // Both commands are optional: one not sent arrives as an empty optional, which the step can
    // tell from an empty text.
    auto command = args.opt<std::string>("command");
    auto quickfix = args.opt<std::string>("quickfixCommand");
    // An omitted confirmation counts as false, so a caller has to send `confirmed` as true
    // outright for the command to be passed on as accepted.
    auto confirmed = args.opt<bool>("confirmed").value_or(false);
    return call::record_answer(automation::smart::commit_lint_set(repo, enabled, command, quickfix, confirmed));
}

call::Answer commit_lint_run(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::commit_lint_run(repo, args.opt<bool>("confirmed").value_or(false)));
}

call::Answer commit_lint_quickfix(call::Call& call) {
    call::Args args(call);
    auto repo = args.repo("repo");
    return call::record_answer(automation::smart::commit_lint_quickfix(repo, args.opt<bool>("confirmed").value_or(false)));
}

}  // namespace qm::automation::commands
