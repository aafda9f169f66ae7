/*
 * Answers the learning calls in two ways. The cheat sheet, shortcuts and voice list take no
 * arguments and are answered directly from fixed tables through record_answer. The others read
 * their arguments first, then run the lookup or summary inside answer_job, with the arguments
 * captured by copy.
 */
#include "features/advanced/learning/commands/learning_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/advanced/learning/git_concepts.hpp"
#include "features/advanced/learning/learning_texts.hpp"
#include "features/advanced/learning/what_broke.hpp"

namespace qm::advanced::commands {

call::Answer what_broke_summary(call::Call& call) {
    call::Args args(call);
    auto repo = args.req<std::string>("repo");
    // Handed on exactly as read; no default is chosen here, so what_broke_summary decides what a
    // missing limit means.
    auto limit = args.opt<std::uint32_t>("limit");
    return qm::call::answer_job([repo, limit] { return advanced::what_broke_summary(repo, limit); });
}

call::Answer cheatsheet_get(call::Call&) { return call::record_answer(CheatSheet{cheatsheet_sections()}); }

call::Answer shortcut_bindings_list(call::Call&) { return call::record_answer(shortcut_bindings()); }

call::Answer voice_intents(call::Call&) { return call::record_answer(advanced::voice_intents()); }

call::Answer tutor_command_explain(call::Call& call) {
    auto command = call::Args(call).req<std::string>("command");
    return qm::call::answer_job([command] { return advanced::tutor_command_explain(command); });
}

call::Answer inline_explainer_get(call::Call& call) {
    auto key = call::Args(call).req<std::string>("key");
    return qm::call::answer_job([key] { return advanced::inline_explainer_get(key); });
}

}  // namespace qm::advanced::commands
