/*
 * Answers completions through the Claude command-line agent on this machine, and reports whether
 * that agent is installed and how it is signed in. A completion is handed to the shared agent
 * runner together with a table of functions and texts, and the runner calls back into this code
 * for the status, the stored model, the prompt, the arguments and the parsing. Sign-in output is
 * read as JSON first and as plain phrases otherwise. The status probe serves both the settings
 * page's report and the completion run, so a change to it affects both.
 */
#include "features/ai/providers/claude_local.hpp"

#include <array>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/local_cli.hpp"
#include "features/ai/providers/agent_completion.hpp"
#include "features/ai/providers/agent_settings_file.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kSettingsFile = "claude_local.toml";
constexpr std::string_view kScratchName = "quillmoor-claude-local";
constexpr std::string_view kLabel = "Claude";
constexpr std::string_view kPreamble =
    "You are the local Claude provider for Quillmoor. Use only the supplied conversation. Do not inspect files, "
    "call tools, or modify anything.";

// Loading checks the stored model against this list, so taking a name out makes settings files
// that still hold it fail to load. "account-default" has to stay, being the value of a default
// ClaudeLocalSettings.
constexpr std::array<std::string_view, 4> kModels{"account-default", "claude-opus-4-8", "claude-sonnet-5",
                                                   "claude-haiku-4-5"};

constexpr std::string_view kApiKeyMessage =
    "Claude is signed in with an API key. Use the official Claude CLI to switch to a Claude subscription, then "
    "refresh status in Quillmoor.";
constexpr std::string_view kReadyMessage = "Claude is signed in and ready for subscription-backed AI requests.";
constexpr std::string_view kNotSignedInMessage =
    "Claude is installed but not signed in. Connect through the official Claude CLI, then refresh status in "
    "Quillmoor.";

std::optional<CliCommand> find_claude() {
    auto path = cli_search_path({"claude"});
    if (!path) return std::nullopt;
    return CliCommand{*path, {}};
}

// The API key test comes first because a key sign-in is read as not authenticated; tested later,
// it would get the "not signed in" sentence instead of the advice to switch.
std::string status_message(const ClaudeAuthReading& reading) {
    if (is_api_key_auth(reading.auth_mode)) return std::string(kApiKeyMessage);
    if (reading.authenticated) return std::string(kReadyMessage);
    return std::string(kNotSignedInMessage);
}

// Text that is not the expected record is an ordinary case, not an error: none tells
// extract_agent_test_answer that this piece gave no answer.
std::optional<std::string> read_health_answer(std::string_view json_text) {
    try {
        return records::from_json<ClaudeLocalHealthPayload>(json_text).answer;
    } catch (const records::ReadError&) {
        return std::nullopt;
    }
}

// Reads the settings file on each call and lets the AppError of a failed load through.
std::string stored_model() { return load_claude_local_settings().model; }

// The prompt goes on standard input and the agent needs no folder on its command line.
std::vector<std::string> print_args(const std::string& model, const std::filesystem::path&,
                                    const std::filesystem::path&) {
    return claude_print_args(model);
}

// Designated initializers must keep the order in which AgentCompletion declares its fields. The
// prompt_in_file flag and print_args belong together: the prompt is not put in a file, so
// print_args can ignore both paths.
constexpr AgentCompletion kCompletion{
    .kind = ProviderKind::claude_local,
    .label = kLabel,
    .program = "claude",
    .not_found = kClaudeNotFoundMessage,
    .probe = claude_local_status_body,
    .stored_model = stored_model,
    .prompt = build_claude_prompt,
    .scratch_dir = claude_scratch_dir,
    .prompt_in_file = false,
    .args = print_args,
    .parse = parse_claude_output,
};

class ClaudeLocalProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings) const override {
        return run_agent_completion(kCompletion, request);
    }
};

const ClaudeLocalProvider kProvider;

}  // namespace

// ---- settings ------------------------------------------------------------------------------

std::optional<std::string> validate_claude_model(std::string_view model) {
    // The match is exact, so "Claude-opus-4-8" or a name with a blank around it is refused. The
    // returned text is the reason, and an empty optional means accepted.
    for (auto accepted : kModels)
        if (model == accepted) return std::nullopt;
    return fmt::format("unsupported Claude model `{}`", model);
}

ClaudeLocalSettings load_claude_local_settings() {
    return load_agent_settings<ClaudeLocalSettings>(kSettingsFile, ClaudeLocalSettings{}, validate_claude_model);
}

// Nothing is checked on the way in, and a model outside the list would make the next load throw,
// so callers run validate_claude_model first.
void save_claude_local_settings(const ClaudeLocalSettings& settings) { save_agent_settings(kSettingsFile, settings); }

// ---- the completion run --------------------------------------------------------------------

std::string build_claude_prompt(const std::vector<Message>& messages) {
    return build_local_agent_prompt(kPreamble, messages);
}

std::vector<std::string> claude_print_args(const std::string& model) {
    std::vector<std::string> args{"-p",        "--output-format", "json", "--permission-mode", "dontAsk",
                                  "--safe-mode", "--no-session-persistence"};
    // The default model is a marker of this program, not a name for the agent, so it adds no
    // argument: "account-default" leaves the seven above, while "claude-opus-4-8" makes nine,
    // ending in "--model" and the name.
    if (!is_account_default_model(model)) {
        args.emplace_back("--model");
        args.push_back(model);
    }
    return args;
}

std::expected<std::filesystem::path, std::string> claude_scratch_dir() { return local_agent_scratch_dir(kScratchName); }

// ---- reading the agent ---------------------------------------------------------------------

ClaudeAuthReading parse_claude_auth_status(std::string_view text) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    if (auto value = read_agent_json(trimmed)) {
        // JSON of another kind, such as an array, means not signed in; it does not go on to the
        // phrase search below.
        if (!value->is_object()) return {};
        const auto* signed_in = agent_first_member(*value, {"loggedIn", "logged_in"});
        // Only a real JSON true counts. A string "true" or a missing member reads as signed out.
        const bool logged_in = signed_in && signed_in->is_boolean() && signed_in->get<bool>();
        ClaudeAuthReading reading;
        if (const auto* method = agent_first_member(*value, {"authMethod", "auth_method", "apiProvider"});
            method && method->is_string())
            reading.auth_mode = utf8::ascii_lower(method->get_ref<const std::string&>());
        // A key sign-in stays unauthenticated even when the agent says it is logged in, but
        // auth_mode is kept, so status_message can still tell the two cases apart.
        reading.authenticated = logged_in && !is_api_key_auth(reading.auth_mode);
        return reading;
    }
    const std::string lower = utf8::ascii_lower(trimmed);
    auto holds = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
    // This must precede the test for "logged in", because "not logged in" contains that phrase as
    // well.
    if (holds("not logged") || holds("logged out")) return {};
    if (holds("logged in")) {
        ClaudeAuthReading reading;
        // The text is lower-cased by now, so "Logged in with API key" matches and gives "api_key";
        // any other logged-in text is taken as "oauth".
        reading.auth_mode = holds("api key") ? "api_key" : "oauth";
        reading.authenticated = !is_api_key_auth(reading.auth_mode);
        return reading;
    }
    return {};
}

std::optional<AgentAnswer> extract_claude_result(const nlohmann::json& value) {
    if (value.is_array()) {
        // The final "result" event carries the answer and the whole run's usage; other events
        // (assistant messages along the way) are the fallback.
        for (auto it = value.rbegin(); it != value.rend(); ++it) {
            const auto* type = agent_member(*it, "type");
            // The is_string test guards get_ref, which throws on another type. A "result" event
            // without text does not end the search; the loop goes on to earlier ones.
            if (type && type->is_string() && type->get_ref<const std::string&>() == "result")
                if (auto answer = extract_claude_result(*it)) return answer;
        }
        // The second pass takes any event with text, again from the end, so the latest message
        // wins over earlier ones.
        for (auto it = value.rbegin(); it != value.rend(); ++it)
            if (auto answer = extract_claude_result(*it)) return answer;
        return std::nullopt;
    }
    // A single value also ends the recursion: the array branch calls back with its elements, and
    // each element that is not an array lands here.
    return agent_answer_of(value, {"result", "text", "content"}, {"input_tokens"}, {"output_tokens"});
}

std::expected<AgentAnswer, AiError> parse_claude_output(std::string_view stdout_bytes) {
    return parse_agent_output(stdout_bytes, kLabel, extract_claude_result);
}

std::expected<std::string, std::string> extract_claude_test_answer(std::string_view text) {
    return extract_agent_test_answer(text, kLabel, read_health_answer);
}

// ---- status and provider -------------------------------------------------------------------

LocalCliStatus claude_local_status_body() {
    LocalCliStatus status;
    auto command = find_claude();
    // The default status already says not installed and not signed in, so only the sentence is
    // added.
    if (!command) {
        status.message = std::string(kClaudeNotFoundMessage);
        return status;
    }
    status.installed = true;
    status.version = probe_agent_version(*command);

    auto auth = run_cli_with_timeout(kCliProbeTimeout, *command, {"auth", "status"}, std::nullopt, std::nullopt);
    // When the status command gives no result to read, the agent still counts as installed with
    // its version, but authenticated keeps its default and the error's text becomes the message.
    if (!auth) {
        status.message = auth.error().message;
        return status;
    }
    // Whatever its exit status: "not logged in" may come with a failing status.
    ClaudeAuthReading reading =
        parse_claude_auth_status(agent_text(auth->stdout_bytes) + "\n" + agent_text(auth->stderr_bytes));
    status.authenticated = reading.authenticated;
    status.auth_mode = reading.auth_mode;
    // The sentence is drawn from the same reading as the two fields above, so they cannot
    // disagree.
    status.message = status_message(reading);
    return status;
}

const AiProvider& claude_local_provider() { return kProvider; }

}  // namespace qm::ai
