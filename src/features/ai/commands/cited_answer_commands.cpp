#include "features/ai/commands/cited_answer_commands.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/records/record.hpp"
#include "features/ai/assist/git_tutor.hpp"
#include "features/ai/assist/repo_answers.hpp"

namespace qm::commands_ai {

ipc::Answer ai_qna_with_citations(ipc::Call& call) {
    const ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto question = args.req<std::string>("question");
    return ipc::record_answer(commands::blocking_job([repo = std::move(repo), question = std::move(question)] {
        return ai::ai_qna_with_citations(repo, question);
    }));
}

ipc::Answer ai_qna_with_citations_ai(ipc::Call& call) {
    const ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto question = args.req<std::string>("question");
    auto provider = args.req<std::string>("provider");
    auto model = args.opt<std::string>("model");
    return ipc::record_answer(
        commands::blocking_job([app = call.app, repo = std::move(repo), question = std::move(question),
                                provider = std::move(provider), model = std::move(model)] {
            return ai::ai_qna_with_citations_ai(app, repo, question, provider, model);
        }));
}

ipc::Answer ai_qna_clamp_history(ipc::Call& call) {
    auto history = ipc::Args(call).req<ai::ChatHistory>("history");
    return ipc::record_answer(ai::ai_qna_clamp_history(std::move(history)));
}

ipc::Answer ai_tutor_explain(ipc::Call& call) {
    return ipc::record_answer(ai::ai_tutor_explain(ipc::Args(call).req<std::string>("command")));
}

ipc::Answer ai_tutor_with_citations(ipc::Call& call) {
    auto command = ipc::Args(call).req<std::string>("command");
    return ipc::record_answer(commands::blocking_job([command = std::move(command)] {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        return ai::ai_tutor_with_citations(command, now);
    }));
}

}  // namespace qm::commands_ai
