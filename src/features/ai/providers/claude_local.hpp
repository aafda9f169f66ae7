#pragma once
// The local Claude provider: completions through the Claude command-line agent the user
// installed and signed in to with a Claude subscription. Every completion first runs the status
// probe and refuses unless the agent is signed in with a subscription (not an API key), then
// runs the agent once in print mode with JSON output, the conversation on standard input, in a
// private scratch folder. The provider keeps no key and ignores the call settings.
//
// Everything here blocks the calling thread (the engine and the commands run it on the blocking
// pool) and keeps no state: the settings file and the agent are read afresh on every call.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/ai/provider_reply_records.hpp"
#include "features/ai/providers/agent_output.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// "claude_local.toml" in the AI data folder, and the argument of the settings command.
struct ClaudeLocalSettings {
    std::string model = "account-default";

    bool operator==(const ClaudeLocalSettings&) const = default;
};

constexpr auto record_fields(const ClaudeLocalSettings*) {
    using namespace records;
    return record<ClaudeLocalSettings>("ClaudeLocalSettings", req("model", &ClaudeLocalSettings::model))
        .settings_rules();
}

// The agent's answer to the connection-test prompt.
struct ClaudeLocalHealthPayload {
    std::string answer;

    bool operator==(const ClaudeLocalHealthPayload&) const = default;
};

constexpr auto record_fields(const ClaudeLocalHealthPayload*) {
    using namespace records;
    return record<ClaudeLocalHealthPayload>("ClaudeLocalHealthPayload",
                                            req("answer", &ClaudeLocalHealthPayload::answer));
}

inline constexpr std::string_view kClaudeNotFoundMessage =
    "Claude CLI was not found. Install the official Claude Code client, then sign in with a Claude subscription.";
inline constexpr std::string_view kClaudeConnectStartedMessage =
    "Official Claude CLI sign-in started. Finish in the browser or terminal, then refresh status in Quillmoor.";

// What the agent's sign-in status says: signed in with a subscription, and how it signed in
// (lower-cased).
struct ClaudeAuthReading {
    bool authenticated = false;
    std::optional<std::string> auth_mode;

    bool operator==(const ClaudeAuthReading&) const = default;
};

// ---- settings ------------------------------------------------------------------------------

// The settings file's record; the default record when the file does not exist (nothing is
// written then). Throws AppError: the data folder's error, Io, TomlDe, or Invalid carrying the
// refusal of a model that is not one of the Claude models.
ClaudeLocalSettings load_claude_local_settings();
// Writes the record (not checked here) to the settings file, 0600. Throws AppError (the data
// folder's error, TomlSer, Io).
void save_claude_local_settings(const ClaudeLocalSettings& settings);
// None for "account-default", "claude-opus-4-8", "claude-sonnet-5" and "claude-haiku-4-5"
// (exactly), else "unsupported Claude model `{}`".
std::optional<std::string> validate_claude_model(std::string_view model);

// ---- the completion run --------------------------------------------------------------------

// The preamble naming this provider, then the conversation.
std::string build_claude_prompt(const std::vector<Message>& messages);
// Print mode with JSON output, no permission prompts, no session kept; "--model" and the model
// unless it is "account-default".
std::vector<std::string> claude_print_args(const std::string& model);
// The private scratch folder the agent runs in. The error is the system's text.
std::expected<std::filesystem::path, std::string> claude_scratch_dir();

// ---- reading the agent ---------------------------------------------------------------------

// The sign-in status run's standard output and standard error joined by a line feed: a JSON
// object ("loggedIn"/"logged_in", "authMethod"/"auth_method"/"apiProvider"), else phrases.
ClaudeAuthReading parse_claude_auth_status(std::string_view text);
// The answer and usage of one JSON value of the output: a "result" event (preferred in an
// array), else "result", "text", "content" or "message.content"; none when it holds no text.
std::optional<AgentAnswer> extract_claude_result(const nlohmann::json& value);
// The answer in the completion run's standard output; Decode "Claude returned no final result"
// for a blank output.
std::expected<AgentAnswer, AiError> parse_claude_output(std::string_view stdout_bytes);
// The answer of the connection test: the "answer" of the JSON the agent was asked for (also
// when prose or a code fence surrounds it), else the whole text; a blank text is refused with
// "Claude returned an empty connection-test response".
std::expected<std::string, std::string> extract_claude_test_answer(std::string_view text);

// ---- status and provider -------------------------------------------------------------------

// Installed, version, signed in and how, with the sentence for the user. Never fails.
LocalCliStatus claude_local_status_body();

// The provider of the table's "claude_local" entry.
const AiProvider& claude_local_provider();

}  // namespace qm::ai
