#include "features/ai/commands/local_agent_test.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/complete.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai::commands {

ai::LocalCliTestResult run_agent_connection_test(const std::shared_ptr<call::AppHandle>& app,
                                                 const AgentConnectionTest& agent, const std::string& model) {
    ai::CompletionRequest request;
    request.model = model;
    request.messages = {
        {"system", "Return strict JSON only. Do not use markdown fences."},
        {"user", fmt::format(R"(Return exactly {{"answer":"QVX {} subscription connection passed","citations":[]}}.)",
                             agent.label)},
    };
    request.max_tokens = 80;
    request.temperature = 0.0F;
    request.feature = std::string(agent.feature);
    request.template_id = std::string(agent.template_id);

    ai::CompletionCall call;
    call.app = app;
    call.provider = agent.provider;
    call.feature = std::string(agent.feature);
    call.template_id = std::string(agent.template_id);

    auto response = ai::ai_complete(call, std::move(request));
    if (!response) throw AppError::other(response.error().display());
    auto answer = agent.extract_answer(response->text);
    if (!answer) throw AppError::other(answer.error());
    return ai::LocalCliTestResult{std::move(*answer), response->model, response->latency_ms};
}

}  // namespace qm::ai::commands
