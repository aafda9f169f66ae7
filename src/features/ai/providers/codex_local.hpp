#pragma once
// The local Codex provider: completions through the Codex command-line agent the user installed
// and signed in to with a ChatGPT subscription. Every completion first runs the status probe and
// refuses unless the agent is signed in with ChatGPT, then runs one non-interactive "exec" of the
// agent under a read-only sandbox: the conversation on standard input, the JSON event stream on
// standard output read for the final agent message and the token usage. The provider keeps no
// key and ignores the call settings; its own settings (model, reasoning effort, speed) live in
// "codex_local.toml".
//
// Everything here blocks the calling thread (the engine and the commands run it on the blocking
// pool) and keeps no state: the settings file and the agent are read afresh on every call.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/local_cli.hpp"
#include "features/ai/provider_reply_records.hpp"
#include "features/ai/providers/agent_output.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// "codex_local.toml" in the AI data folder, and the argument of the settings command.
struct CodexLocalSettings {
    std::string model = "account-default";
    std::string reasoning_effort = "medium";
    std::string speed = "standard";

    bool operator==(const CodexLocalSettings&) const = default;
};

constexpr auto record_fields(const CodexLocalSettings*) {
    using namespace records;
    using R = CodexLocalSettings;
    return record<R>("CodexLocalSettings", req("model", &R::model), req("reasoning_effort", &R::reasoning_effort),
                     req("speed", &R::speed))
        .settings_rules();
}

// The agent's answer to the connection-test prompt.
struct CodexLocalHealthPayload {
    std::string answer;

    bool operator==(const CodexLocalHealthPayload&) const = default;
};

constexpr auto record_fields(const CodexLocalHealthPayload*) {
    using namespace records;
    return record<CodexLocalHealthPayload>("CodexLocalHealthPayload", req("answer", &CodexLocalHealthPayload::answer));
}

inline constexpr std::string_view kCodexNotFoundMessage =
    "Codex CLI was not found. Install the official Codex client, then sign in with ChatGPT.";
inline constexpr std::string_view kCodexReadyMessage =
    "Codex is signed in and ready for subscription-backed AI requests.";
inline constexpr std::string_view kCodexApiKeyMessage =
    "Codex is signed in with an API key. Use Codex desktop or the Codex CLI to switch to ChatGPT authentication, "
    "then refresh status in Quillmoor.";
inline constexpr std::string_view kCodexNotSignedInMessage =
    "Codex is installed but not signed in. Sign in through Codex desktop or the Codex CLI, then refresh status in "
    "Quillmoor.";
inline constexpr std::string_view kCodexConnectStartedMessage =
    "Official Codex sign-in started. Finish in the browser or terminal, then refresh status in Quillmoor.";

// ---- settings ------------------------------------------------------------------------------

// The settings file's record; the default record when the file does not exist (nothing is
// written then). Throws AppError: the data folder's error, Io, TomlDe, or Invalid carrying the
// first failed check of validate_codex_local_settings.
CodexLocalSettings load_codex_local_settings();
// Writes the record (not checked here) to the settings file, 0600. Throws AppError (the data
// folder's error, TomlSer, Io).
void save_codex_local_settings(const CodexLocalSettings& settings);
// None when every field holds one of its allowed values (exactly), else the first refusal:
// "unsupported Codex model `{}`", "unsupported Codex reasoning effort `{}`" or "unsupported Codex
// speed `{}`".
std::optional<std::string> validate_codex_local_settings(const CodexLocalSettings& settings);

// ---- the agent -----------------------------------------------------------------------------

// The "codex" program on PATH, with no leading arguments.
std::optional<CliCommand> resolve_codex_cli();
// One run of the agent; the runner's own texts say "Codex" ("Codex command timed out").
CliRunResult run_codex_command(std::chrono::nanoseconds timeout, const CliCommand& command,
                               const std::vector<std::string>& arguments, const std::optional<std::string>& input);
// "chatgpt", "api_key" or none, from the login-status run's text.
std::optional<std::string> codex_auth_mode(std::string_view text);
// The preamble naming this provider, then the conversation.
std::string build_codex_prompt(const std::vector<Message>& messages);
// The private scratch folder the agent is pointed at. The error is the system's text.
std::expected<std::filesystem::path, std::string> codex_scratch_dir();
// The exec run's arguments for the chosen model; the prompt comes on standard input ("-").
std::vector<std::string> codex_exec_args(const std::string& model, const CodexLocalSettings& settings,
                                         const std::filesystem::path& scratch_dir);
// The last non-blank agent message and the usage of the last completed turn in the exec run's
// standard output; Decode "Codex returned no final agent message" when there is none.
std::expected<AgentAnswer, AiError> parse_codex_json_events(std::string_view stdout_bytes);
// The answer of the connection test: the whole text must be one health payload; its trimmed
// answer, or the refusal ("Codex returned an unreadable connection-test response", "Codex
// returned an empty connection-test response").
std::expected<std::string, std::string> extract_codex_test_answer(std::string_view text);

// ---- status and provider -------------------------------------------------------------------

// Installed, version, signed in and how, with the sentence for the user. Never fails.
LocalCliStatus codex_local_status_body();

// One completion through the agent (the provider's operation).
CompletionResult codex_local_complete(const CompletionRequest& request);

// The provider of the table's "codex_local" entry.
const AiProvider& codex_local_provider();

}  // namespace qm::ai
