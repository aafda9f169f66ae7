#pragma once
// One completion through a local agent that prints JSON (the Claude and Grok agents), in the
// steps both take: find the agent, refuse unless its status probe shows a subscription sign-in,
// load the stored model, choose the model, refuse one that could read as an option, run the agent
// once in its private scratch folder with the conversation on standard input or in a private
// prompt file of the request's own, and read the answer. Each agent supplies what differs.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ai/audit_records.hpp"
#include "features/ai/providers/agent_output.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

struct AgentCompletion {
    ProviderKind kind;
    std::string_view label;      // in failure texts: "Claude"
    std::string_view program;    // looked up on PATH: "claude"
    std::string_view not_found;  // the refusal when it is not there
    LocalCliStatus (*probe)();
    // The stored model; throws AppError.
    std::string (*stored_model)();
    std::string (*prompt)(const std::vector<Message>& messages);
    std::expected<std::filesystem::path, std::string> (*scratch_dir)();
    // True: the prompt goes to a new private file whose path the arguments name; false: it goes
    // on standard input (and `prompt_file` is empty).
    bool prompt_in_file = false;
    std::vector<std::string> (*args)(const std::string& model, const std::filesystem::path& scratch,
                                     const std::filesystem::path& prompt_file);
    std::expected<AgentAnswer, AiError> (*parse)(std::string_view stdout_bytes);
};

// The first line of the agent's "--version" output when that run ends with status 0, else none.
std::optional<std::string> probe_agent_version(const CliCommand& command);

// The response, or: Other for a missing agent, a refused sign-in (the probe's sentence), a stored
// model that does not load (its AppError text), a refused model, a scratch folder or prompt file
// that cannot be made, and a failing exit (the run's failure message); Transport for a run that
// cannot start, times out or floods; the reader's Decode.
CompletionResult run_agent_completion(const AgentCompletion& agent, const CompletionRequest& request);

}  // namespace qm::ai
