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

namespace qm::ai::commands {

call::Answer ai_qna_with_citations(call::Call& call) {
    const call::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto question = args.req<std::string>("question");
    return call::record_answer(call::blocking_job([repo = std::move(repo), question = std::move(question)] {
        return ai::ai_qna_with_citations(repo, question);
    }));
}

call::Answer ai_qna_with_citations_ai(call::Call& call) {
    const call::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto question = args.req<std::string>("question");
    auto provider = args.req<std::string>("provider");
    auto model = args.opt<std::string>("model");
    return call::record_answer(
        call::blocking_job([app = call.app, repo = std::move(repo), question = std::move(question),
                                provider = std::move(provider), model = std::move(model)] {
            return ai::ai_qna_with_citations_ai(app, repo, question, provider, model);
        }));
}

call::Answer ai_qna_clamp_history(call::Call& call) {
    auto history = call::Args(call).req<ai::ChatHistory>("history");
    return call::record_answer(ai::ai_qna_clamp_history(std::move(history)));
}

call::Answer ai_tutor_explain(call::Call& call) {
    return call::record_answer(ai::ai_tutor_explain(call::Args(call).req<std::string>("command")));
}

call::Answer ai_tutor_with_citations(call::Call& call) {
    auto command = call::Args(call).req<std::string>("command");
    return call::record_answer(call::blocking_job([command = std::move(command)] {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        return ai::ai_tutor_with_citations(command, now);
    }));
}

}  // namespace qm::ai::commands
