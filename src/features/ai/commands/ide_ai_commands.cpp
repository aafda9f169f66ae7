#include "features/ai/commands/ide_ai_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/ide/ide_ai_answers.hpp"

namespace qm::commands_ai {

ipc::Answer ide_ai_explain_selection(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::IdeAiSelectionReq>("req");
    return ipc::record_answer(commands::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::ide_ai_explain_selection(app, req); }));
}

ipc::Answer ide_ai_ask_repo_question(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::IdeAiRepoQuestionReq>("req");
    return ipc::record_answer(commands::blocking_job(
        [app = call.app, req = std::move(req)] { return ai::ide_ai_ask_repo_question(app, req); }));
}

}  // namespace qm::commands_ai
