#pragma once
// The local Grok provider: completions through the Grok command-line agent the user installed
// and signed in to with a Grok subscription. Every completion first runs the status probe (the
// agent's own answer, and its sign-in file when that answer does not show a subscription) and
// refuses unless the agent is signed in with a subscription; it then writes the conversation to a
// private prompt file of its own and runs the agent once with JSON output, one turn, and no
// tools, sub-agents, web search or memory. The provider keeps no key and ignores the call
// settings.
//
// Everything here blocks the calling thread (the engine and the commands run it on the blocking
// pool) and keeps no state: the settings file, the sign-in file and the agent are read afresh on
// every call.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ai/provider_reply_records.hpp"
#include "features/ai/providers/agent_output.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

inline constexpr std::string_view kGrokNotFoundMessage =
    "Grok CLI was not found. Install the official Grok Build client, then sign in with a Grok subscription.";
inline constexpr std::string_view kGrokConnectStartedMessage =
    "Official Grok CLI sign-in started. Finish in the browser or terminal, then refresh status in Quillmoor.";

// What the agent or its sign-in file says: signed in with a subscription, and how (lower-cased;
// "oauth" and "api_key" when only a phrase told).
struct GrokAuthReading {
    bool authenticated = false;
    std::optional<std::string> auth_mode;

    bool operator==(const GrokAuthReading&) const = default;
};

// ---- settings ------------------------------------------------------------------------------

// The record of "grok_local.toml" in the AI data folder; model "account-default" while the file
// does not exist (nothing is written then). Throws AppError: the data folder's error, Io, TomlDe,
// or Invalid carrying the refusal of a model that is not one of the Grok models.
GrokLocalSettings load_grok_local_settings();
// Writes the record (not checked here) to the settings file, 0600. Throws AppError (the data
// folder's error, TomlSer, Io).
void save_grok_local_settings(const GrokLocalSettings& settings);
// None for "account-default", "grok-4.6", "grok-4.5" and "grok-4.3" (exactly), else
// "unsupported Grok model `{}`".
std::optional<std::string> validate_grok_model(std::string_view model);

// ---- the completion run --------------------------------------------------------------------

// The preamble naming this provider, then the conversation.
std::string build_grok_prompt(const std::vector<Message>& messages);
// JSON output, the scratch folder as the agent's folder, the prompt from its file, no prompts
// for permission, no sub-agents, web search or memory, one turn; "-m" and the model unless it is
// "account-default".
std::vector<std::string> build_grok_args(const std::string& model, const std::filesystem::path& scratch_dir,
                                         const std::filesystem::path& prompt_file);
// The private scratch folder the agent runs in. The error is the system's text.
std::expected<std::filesystem::path, std::string> grok_scratch_dir();

// ---- reading the agent ---------------------------------------------------------------------

// The answer and usage of one JSON value of the output ("text", "result", "output" or
// "message.content"; in an array, the last element that has one); none when it holds no text.
std::optional<AgentAnswer> extract_grok_result(const nlohmann::json& value);
// The answer in the completion run's standard output; Decode "Grok returned no final result"
// for a blank output.
std::expected<AgentAnswer, AiError> parse_grok_output(std::string_view stdout_bytes);
// The "models" run's standard output and standard error joined by a line feed: a JSON object
// with a signed-in flag and method (or a "status" phrase), else phrases.
GrokAuthReading parse_grok_auth_output(std::string_view text);
// One JSON value of the sign-in file: a non-empty credential ("refresh_token", "key",
// "access_token") with its "auth_mode"/"authMethod", looked for in nested objects and arrays too.
std::optional<GrokAuthReading> grok_auth_from_json(const nlohmann::json& value);
// "auth.json" in GROK_HOME (when set, even empty), else in ".grok" of the home folder, else in
// ".grok" of the working folder; none when it cannot be read or holds no credential.
std::optional<GrokAuthReading> read_grok_auth_file();
// The sentence the status shows.
std::string grok_status_message(const GrokAuthReading& reading);
// The answer of the connection test: the "answer" of the JSON the agent was asked for (also when
// prose or a code fence surrounds it), else the whole text; a blank text is refused with "Grok
// returned an empty connection-test response".
std::expected<std::string, std::string> extract_grok_test_answer(std::string_view text);

// ---- status and provider -------------------------------------------------------------------

// Installed, version, signed in and how, with the sentence for the user. Never fails.
LocalCliStatus grok_local_status_probe();

// The provider of the table's "grok_local" entry.
const AiProvider& grok_local_provider();

}  // namespace qm::ai
