#include "features/advanced/learning/commands/learning_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/advanced/learning/git_concepts.hpp"
#include "features/advanced/learning/learning_texts.hpp"
#include "features/advanced/learning/what_broke.hpp"

namespace qm::advanced::commands {

ipc::Answer what_broke_summary(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto limit = args.opt<std::uint32_t>("limit");
    return qm::commands::answer_job([repo, limit] { return advanced::what_broke_summary(repo, limit); });
}

ipc::Answer cheatsheet_get(ipc::Call&) { return ipc::record_answer(CheatSheet{cheatsheet_sections()}); }

ipc::Answer shortcut_bindings_list(ipc::Call&) { return ipc::record_answer(shortcut_bindings()); }

ipc::Answer voice_intents(ipc::Call&) { return ipc::record_answer(advanced::voice_intents()); }

ipc::Answer tutor_command_explain(ipc::Call& call) {
    auto command = ipc::Args(call).req<std::string>("command");
    return qm::commands::answer_job([command] { return advanced::tutor_command_explain(command); });
}

ipc::Answer inline_explainer_get(ipc::Call& call) {
    auto key = ipc::Args(call).req<std::string>("key");
    return qm::commands::answer_job([key] { return advanced::inline_explainer_get(key); });
}

}  // namespace qm::advanced::commands
