#include "features/ai/providers/agent_completion.hpp"

#include <chrono>

#include "core/error/app_error.hpp"
#include "features/ai/local_cli.hpp"

namespace qm::ai {

std::optional<std::string> probe_agent_version(const CliCommand& command) {
    auto run = run_cli_with_timeout(kCliProbeTimeout, command, {"--version"}, std::nullopt, std::nullopt);
    if (!run || !run->status.success()) return std::nullopt;
    return first_output_line(run->stdout_bytes);
}

CompletionResult run_agent_completion(const AgentCompletion& agent, const CompletionRequest& request) {
    auto program = cli_search_path({std::string(agent.program)});
    if (!program) return std::unexpected(AiError::other(std::string(agent.not_found)));
    const CliCommand command{*program, {}};

    // Signed in with a subscription, checked afresh every time: a sign-out or a switch to an API
    // key takes effect at the next request.
    LocalCliStatus status = agent.probe();
    if (!status.authenticated) return std::unexpected(AiError::other(status.message));

    std::string stored;
    try {
        stored = agent.stored_model();
    } catch (const AppError& e) {
        return std::unexpected(AiError::other(e.text()));
    }
    std::string model = choose_local_agent_model(request.model, stored);
    // The model stands on the agent's command line: nothing there may read as an option.
    if (auto refusal = refuse_local_agent_model(model)) return std::unexpected(AiError::other(*refusal));

    std::string prompt = agent.prompt(request.messages);
    auto scratch = agent.scratch_dir();
    if (!scratch) return std::unexpected(AiError::other(scratch.error()));
    // A file of this request's own: requests running at once never read each other's
    // conversation, and it is gone once the agent has answered.
    ScratchPromptFile prompt_file;
    std::optional<std::string> stdin_text;
    if (agent.prompt_in_file) {
        auto written = write_scratch_prompt_file(*scratch, prompt);
        if (!written) return std::unexpected(AiError::other(written.error()));
        prompt_file = std::move(*written);
    } else {
        stdin_text = std::move(prompt);
    }

    const auto started = std::chrono::steady_clock::now();
    auto run = run_cli_with_timeout(kCliCompletionTimeout, command, agent.args(model, *scratch, prompt_file.path()),
                                    stdin_text, *scratch);
    if (!run) return std::unexpected(AiError::transport(run.error().message));
    if (!run->status.success()) return std::unexpected(AiError::other(cli_failure_message(agent.label, *run)));
    auto answer = agent.parse(run->stdout_bytes);
    if (!answer) return std::unexpected(answer.error());
    const std::uint64_t latency = elapsed_ms(std::chrono::steady_clock::now() - started);

    return provider_response(agent.kind, std::move(model), std::move(answer->text), answer->usage, latency);
}

}  // namespace qm::ai
