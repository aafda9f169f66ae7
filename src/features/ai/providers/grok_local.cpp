/*
 * Answers chat requests through the Grok command-line agent and works out whether that agent is
 * signed in with a subscription. Completions are driven by a shared runner, which is handed a
 * table of this provider's functions for probing, prompting, building arguments and parsing. The
 * sign-in state comes from the text of a "models" run first and from the agent's sign-in file
 * second. Both sources are reduced to the same reading, a yes or no plus a method name, from which
 * the user's message is chosen.
 */
#include "features/ai/providers/grok_local.hpp"

#include <array>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/local_cli.hpp"
#include "features/ai/providers/agent_completion.hpp"
#include "features/ai/providers/agent_settings_file.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kSettingsFile = "grok_local.toml";
constexpr std::string_view kScratchName = "quillmoor-grok-local";
constexpr std::string_view kLabel = "Grok";
constexpr std::string_view kPreamble =
    "You are the local Grok provider for Quillmoor. Use only the supplied conversation. Do not inspect files, "
    "call tools, or modify anything.";

// Compared exactly by validate_grok_model. "account-default" must stay, since it is the model of
// the default settings record.
constexpr std::array<std::string_view, 4> kModels{"account-default", "grok-4.6", "grok-4.5", "grok-4.3"};

constexpr std::string_view kApiKeyMessage =
    "Grok is signed in with an API key. Use the official Grok CLI to switch to a Grok subscription, then refresh "
    "status in Quillmoor.";
constexpr std::string_view kReadyMessage = "Grok is signed in and ready for subscription-backed AI requests.";
constexpr std::string_view kNotSignedInMessage =
    "Grok is installed but not signed in. Connect through the official Grok CLI, then refresh status in Quillmoor.";

std::optional<CliCommand> find_grok() {
    auto path = cli_search_path({"grok"});
    if (!path) return std::nullopt;
    return CliCommand{*path, {}};
}

// Gives none for a missing member or a value that is not a string; the type check must come first
// because get_ref throws on another type. Lowering lets "OAuth" and "oauth" compare equal later
// on.
std::optional<std::string> lowered_string(const nlohmann::json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return utf8::ascii_lower(value->get_ref<const std::string&>());
}

// Signed in with a subscription unless the mode names an API key.
GrokAuthReading signed_in_as(std::optional<std::string> mode) {
    // Worked out before the move below, which empties mode.
    bool subscription = !is_api_key_auth(mode);
    return {subscription, std::move(mode)};
}

// Judges free text by looking for known phrases in two forms, lowered and compacted. Text that
// matches nothing counts as not signed in.
GrokAuthReading phrase_reading(std::string_view trimmed) {
    const std::string lower = utf8::ascii_lower(trimmed);
    std::string compact;
    // Dropping all but letters and digits makes spacing and punctuation irrelevant: "Logged-in"
    // and "logged in" both become "loggedin".
    for (char c : lower)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) compact += c;
    auto lower_holds = [&](std::string_view p) { return lower.find(p) != std::string::npos; };
    auto compact_holds = [&](std::string_view p) { return compact.find(p) != std::string::npos; };
    // The negative phrases first: "not logged in" also holds "loggedin".
    if (compact_holds("notsignedin") || compact_holds("notloggedin") || compact_holds("loggedout") ||
        lower_holds("run `grok login`") || lower_holds("unrecognized subcommand") ||
        lower_holds("unexpected argument"))
        return {};
    // "Logged in with OAuth" gives the mode "oauth". If "api key" appears anywhere in the text the
    // mode is "api_key" instead, and signed_in_as then decides whether it counts.
    if (compact_holds("signedin") || compact_holds("loggedin") || lower_holds("oauth"))
        return signed_in_as(lower_holds("api key") ? "api_key" : "oauth");
    return {};
}

// Turns the reader's exception into none, the form extract_agent_test_answer takes from its
// callback.
std::optional<std::string> read_health_answer(std::string_view json_text) {
    try {
        return records::from_json<GrokLocalHealthPayload>(json_text).answer;
    } catch (const records::ReadError&) {
        return std::nullopt;
    }
}

// GROK_HOME names the agent's folder itself, so no ".grok" is added: "/srv/g" gives
// "/srv/g/auth.json". With neither that variable nor a home folder the path is relative to the
// current directory.
std::filesystem::path grok_auth_file_path() {
    if (auto grok_home = env::get("GROK_HOME")) return std::filesystem::path(*grok_home) / "auth.json";
    if (auto home = dirs::home_dir()) return *home / ".grok" / "auth.json";
    return std::filesystem::path(".grok") / "auth.json";
}

// Adapts the settings loader to the table below, which wants just the model name; what the loader
// throws passes through.
std::string stored_model() { return load_grok_local_settings().model; }

// What the shared runner needs to know about this agent. The initializers must keep the order in
// which AgentCompletion declares its members, and prompt_in_file has to agree with
// build_grok_args, which passes a prompt file path and not the text.
constexpr AgentCompletion kCompletion{
    .kind = ProviderKind::grok_local,
    .label = kLabel,
    .program = "grok",
    .not_found = kGrokNotFoundMessage,
    .probe = grok_local_status_probe,
    .stored_model = stored_model,
    .prompt = build_grok_prompt,
    .scratch_dir = grok_scratch_dir,
    .prompt_in_file = true,
    .args = build_grok_args,
    .parse = parse_grok_output,
};

class GrokLocalProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings) const override {
        return run_agent_completion(kCompletion, request);
    }
};

const GrokLocalProvider kProvider;

}  // namespace

// ---- settings ------------------------------------------------------------------------------

std::optional<std::string> validate_grok_model(std::string_view model) {
    // None means accepted; the text below is reached only when no entry matches.
    for (auto accepted : kModels)
        if (model == accepted) return std::nullopt;
    return fmt::format("unsupported Grok model `{}`", model);
}

GrokLocalSettings load_grok_local_settings() {
    return load_agent_settings<GrokLocalSettings>(kSettingsFile, GrokLocalSettings{"account-default"},
                                                  validate_grok_model);
}

void save_grok_local_settings(const GrokLocalSettings& settings) { save_agent_settings(kSettingsFile, settings); }

// ---- the completion run --------------------------------------------------------------------

std::string build_grok_prompt(const std::vector<Message>& messages) {
    return build_local_agent_prompt(kPreamble, messages);
}

// Each value must directly follow its option, so additions belong between complete pairs. The
// prompt appears only as a file path, which keeps the conversation itself off the command line.
std::vector<std::string> build_grok_args(const std::string& model, const std::filesystem::path& scratch_dir,
                                         const std::filesystem::path& prompt_file) {
    std::vector<std::string> args{"--no-auto-update",
                                  "--output-format",
                                  "json",
                                  "--cwd",
                                  utf8::lossy(scratch_dir.native()),
                                  "--prompt-file",
                                  utf8::lossy(prompt_file.native()),
                                  "--verbatim",
                                  "--permission-mode",
                                  "dontAsk",
                                  "--no-subagents",
                                  "--disable-web-search",
                                  "--no-memory",
                                  "--max-turns",
                                  "1"};
    // For the account default no "-m" is passed, so the agent uses its own choice.
    if (!is_account_default_model(model)) {
        args.emplace_back("-m");
        args.push_back(model);
    }
    return args;
}

std::expected<std::filesystem::path, std::string> grok_scratch_dir() { return local_agent_scratch_dir(kScratchName); }

// ---- reading the agent ---------------------------------------------------------------------

std::optional<AgentAnswer> extract_grok_result(const nlohmann::json& value) {
    if (value.is_array()) {
        // Arrays are searched from the end, so the latest answer wins: in
        // [{"text":"a"},{"text":"b"}] "b" is tried first. Elements without an answer are passed
        // over, and nested arrays are searched in the same way.
        for (auto it = value.rbegin(); it != value.rend(); ++it)
            if (auto answer = extract_grok_result(*it)) return answer;
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;
    // The lists hold alternative member names for the answer text, the input tokens and the output
    // tokens.
    return agent_answer_of(value, {"text", "result", "output"}, {"input_tokens", "prompt_tokens"},
                           {"output_tokens", "completion_tokens"});
}

std::expected<AgentAnswer, AiError> parse_grok_output(std::string_view stdout_bytes) {
    return parse_agent_output(stdout_bytes, kLabel, extract_grok_result);
}

// Reads structured output where it can: a boolean flag decides first, then a "status" string, and
// last the wording of the whole text. A JSON object with neither member still reaches the wording
// check, so {"message":"Not logged in"} is read as signed out.
GrokAuthReading parse_grok_auth_output(std::string_view text) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    if (auto value = read_agent_json(trimmed); value && value->is_object()) {
        std::optional<std::string> mode =
            lowered_string(agent_first_member(*value, {"authMethod", "auth_method", "auth_mode", "method"}));
        const auto* flag = agent_first_member(*value, {"loggedIn", "logged_in", "authenticated"});
        if (flag && flag->is_boolean()) {
            // A false flag settles the matter whatever the method says, but the method is kept for
            // the message.
            if (!flag->get<bool>()) return {false, std::move(mode)};
            // A true flag with no method counts as signed in, with the method left unknown.
            if (!mode) return {true, std::nullopt};
            return signed_in_as(std::move(mode));
        }
        if (const auto* status = agent_member(*value, "status"); status && status->is_string()) {
            // The status text goes through the same reading, so it may be a phrase or JSON in its
            // own right. The recursion ends because the inner text is always shorter than the text
            // that held it.
            GrokAuthReading inner = parse_grok_auth_output(status->get_ref<const std::string&>());
            if (!mode) return inner;
            // A method that names an API key outranks a status phrase that says "signed in":
            // an API-key sign-in is never taken for a subscription.
            return {inner.authenticated && !is_api_key_auth(mode), std::move(mode)};
        }
    }
    return phrase_reading(trimmed);
}

// Searches depth first and stops at the first object that holds a credential, so the nesting used
// in the sign-in file does not matter. An object's own credential is tested before its members are
// searched.
std::optional<GrokAuthReading> grok_auth_from_json(const nlohmann::json& value) {
    if (value.is_array()) {
        for (const auto& element : value)
            if (auto reading = grok_auth_from_json(element)) return reading;
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;
    std::optional<std::string> mode = lowered_string(agent_first_member(value, {"auth_mode", "authMethod"}));
    bool credential = false;
    // One non-empty string under any of these names is enough. Only its presence is tested, not
    // whether the service still accepts it.
    for (auto key : {"refresh_token", "key", "access_token"}) {
        const auto* v = agent_member(value, key);
        if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) {
            credential = true;
            break;
        }
    }
    // With no method named, the credential is reported as "oauth". A method naming an API key
    // gives a reading that is not authenticated, and that too ends the search.
    if (credential) return mode ? signed_in_as(std::move(mode)) : GrokAuthReading{true, "oauth"};
    // The object's own members in ascending key order (the order the JSON value keeps).
    for (const auto& [key, member] : value.items())
        if (auto reading = grok_auth_from_json(member)) return reading;
    return std::nullopt;
}

// A file that cannot be read, is not JSON or holds no credential gives none in each case, and the
// probe then keeps the reading it already has.
std::optional<GrokAuthReading> read_grok_auth_file() {
    auto text = files::read_file(grok_auth_file_path());
    if (!text) return std::nullopt;
    auto value = read_agent_json(*text);
    if (!value) return std::nullopt;
    return grok_auth_from_json(*value);
}

std::string grok_status_message(const GrokAuthReading& reading) {
    // Tested before authenticated, because an API-key reading is marked as not authenticated and
    // would otherwise get the "not signed in" sentence.
    if (is_api_key_auth(reading.auth_mode)) return std::string(kApiKeyMessage);
    if (reading.authenticated) return std::string(kReadyMessage);
    return std::string(kNotSignedInMessage);
}

std::expected<std::string, std::string> extract_grok_test_answer(std::string_view text) {
    return extract_agent_test_answer(text, kLabel, read_health_answer);
}

// ---- status and provider -------------------------------------------------------------------

LocalCliStatus grok_local_status_probe() {
    LocalCliStatus status;
    auto command = find_grok();
    if (!command) {
        status.message = std::string(kGrokNotFoundMessage);
        return status;
    }
    status.installed = true;
    status.version = probe_agent_version(*command);

    // Whatever its exit status; a run that failed tells nothing, and the sign-in file decides.
    std::string auth_text;
    // A run that could not be completed leaves auth_text empty, which reads as not signed in and
    // so leads to the file below.
    if (auto models = run_cli_with_timeout(kCliProbeTimeout, *command, {"models"}, std::nullopt, std::nullopt))
        auth_text = agent_text(models->stdout_bytes) + "\n" + agent_text(models->stderr_bytes);
    GrokAuthReading reading = parse_grok_auth_output(auth_text);
    // The file is opened only when the command's output did not show a subscription sign-in.
    if (!reading.authenticated) {
        if (auto from_file = read_grok_auth_file()) {
            // The file's verdict replaces the one from the output, and its method does too when it
            // has one, so the flag and the method describe the same sign-in.
            reading.authenticated = from_file->authenticated;
            if (from_file->auth_mode) reading.auth_mode = std::move(from_file->auth_mode);
        }
    }
    status.authenticated = reading.authenticated;
    status.auth_mode = reading.auth_mode;
    // Chosen after the file has been merged in, so the sentence agrees with the two fields above.
    status.message = grok_status_message(reading);
    return status;
}

const AiProvider& grok_local_provider() { return kProvider; }

}  // namespace qm::ai
