/*
 * Answers chat requests by running the Codex command-line agent as a child process and reading its
 * JSON event lines. A completion passes through the sign-in probe, the settings file, the choice
 * and refusal of a model, the prompt and argument builders, one timed run and the event parser;
 * the first of these that fails ends it with an AiError. The probe comes before the settings are
 * read, so a user who is not signed in sees the sign-in sentence first. Apart from the provider
 * object, which has no fields, the steps share nothing but their arguments and return values.
 */
#include "features/ai/providers/codex_local.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/json_reader.hpp"
#include "core/records/read_error.hpp"
#include "features/ai/providers/agent_completion.hpp"
#include "features/ai/providers/agent_settings_file.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kSettingsFile = "codex_local.toml";
constexpr std::string_view kScratchFolder = "quillmoor-codex-local";
constexpr std::string_view kLabel = "Codex";
constexpr std::string_view kPreamble =
    "You are the local Codex provider for Quillmoor. Use only the supplied conversation. Do not inspect files, call "
    "tools, or modify anything.";

// These three lists are matched exactly, case included, so "High" is refused. The defaults in
// CodexLocalSettings ("account-default", "medium", "standard") must stay listed: with no settings
// file the loader gets the default record and still validates it.
constexpr std::array<std::string_view, 4> kModels{"gpt-5.6-sol", "gpt-5.6-luna", "gpt-5.6-terra", "account-default"};
constexpr std::array<std::string_view, 4> kEfforts{"low", "medium", "high", "xhigh"};
// codex_exec_args compares against the literal "fast"; renaming it here alone would pass
// validation and silently drop the fast-mode arguments.
constexpr std::array<std::string_view, 2> kSpeeds{"fast", "standard"};

// N is deduced, so lists of different lengths share one check.
template <std::size_t N>
bool allowed(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class CodexLocalProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings) const override {
        return codex_local_complete(request);
    }
};

}  // namespace

// ---- settings ------------------------------------------------------------------------------

std::optional<std::string> validate_codex_local_settings(const CodexLocalSettings& s) {
    // The first failed check wins: a record with a bad model and a bad speed is reported for its
    // model only.
    if (!allowed(kModels, s.model)) return fmt::format("unsupported Codex model `{}`", s.model);
    if (!allowed(kEfforts, s.reasoning_effort))
        return fmt::format("unsupported Codex reasoning effort `{}`", s.reasoning_effort);
    if (!allowed(kSpeeds, s.speed)) return fmt::format("unsupported Codex speed `{}`", s.speed);
    return std::nullopt;
}

CodexLocalSettings load_codex_local_settings() {
    // The shared loader checks the model alone; every field is checked here.
    auto settings = load_agent_settings(kSettingsFile, CodexLocalSettings{},
                                        [](const std::string&) { return std::optional<std::string>(); });
    // A file holding, say, reasoning_effort "max" ends here; codex_local_complete catches the
    // AppError and passes its text on as an AiError.
    if (auto refusal = validate_codex_local_settings(settings)) throw AppError::invalid(*refusal);
    return settings;
}

// An unlisted value would be written and then refused by the next load, so callers validate first.
void save_codex_local_settings(const CodexLocalSettings& settings) { save_agent_settings(kSettingsFile, settings); }

// ---- the agent -----------------------------------------------------------------------------

std::optional<CliCommand> resolve_codex_cli() {
    auto program = cli_search_path({"codex"});
    if (!program) return std::nullopt;
    return CliCommand{*program, {}};
}

CliRunResult run_codex_command(std::chrono::nanoseconds timeout, const CliCommand& command,
                               const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
    return run_cli_with_timeout(timeout, command, arguments, input, std::nullopt, kLabel);
}

// Lowering the text makes the match ignore ASCII case: "Logged in using ChatGPT" gives "chatgpt".
// That phrase is looked for first, so it wins when the text holds both.
std::optional<std::string> codex_auth_mode(std::string_view text) {
    const std::string lower = utf8::ascii_lower(text);
    if (lower.find("logged in using chatgpt") != std::string::npos) return "chatgpt";
    if (lower.find("logged in using api key") != std::string::npos) return "api_key";
    return std::nullopt;
}

std::string build_codex_prompt(const std::vector<Message>& messages) {
    return build_local_agent_prompt(kPreamble, messages);
}

std::expected<std::filesystem::path, std::string> codex_scratch_dir() { return local_agent_scratch_dir(kScratchFolder); }

// The subcommand comes first and the "-" last, and each option's value must directly follow its
// option. The settings are expected to have passed validation, because the effort is placed
// between quotes without escaping.
std::vector<std::string> codex_exec_args(const std::string& model, const CodexLocalSettings& settings,
                                         const std::filesystem::path& scratch_dir) {
    // The value after "-c" is read as TOML, so the inner quotes make the effort a string: "medium"
    // becomes model_reasoning_effort="medium".
    std::vector<std::string> args{"exec",    "--ignore-user-config", "--strict-config", "--sandbox",
                                  "read-only", "--ephemeral",        "--json",          "--color",
                                  "never",   "--skip-git-repo-check", "-C",             utf8::lossy(scratch_dir.string()),
                                  "-c",      fmt::format("model_reasoning_effort=\"{}\"", settings.reasoning_effort)};
    // "standard" adds nothing, which leaves the agent's own service tier in force.
    if (settings.speed == "fast") args.insert(args.end(), {"-c", "service_tier=\"fast\"", "--enable", "fast_mode"});
    // For the account default no "--model" is passed, so the agent picks the model itself.
    if (!is_account_default_model(model)) args.insert(args.end(), {"--model", model});
    args.emplace_back("-");
    return args;
}

// Reads the output as one JSON event per line and keeps only the latest message and the latest
// usage. Lines that are blank, not JSON or of another event type are skipped, so stray text
// between events does not fail the run.
std::expected<AgentAnswer, AiError> parse_codex_json_events(std::string_view stdout_bytes) {
    // The views below point into this string, so it must outlive the loop.
    const std::string text = agent_text(stdout_bytes);
    std::optional<std::string> message;
    Usage usage;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = utf8::trim_white_space(rest.substr(0, lf));
        // When no line feed is left, lf is npos: the line above took the whole remainder and the
        // loop ends here. "a\nb" therefore yields "a" and then "b", with no need for a closing
        // line feed.
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (line.empty()) continue;
        auto event = read_agent_json(line);
        if (!event) continue;
        const nlohmann::json* type = agent_member(*event, "type");
        if (!type || !type->is_string()) continue;
        if (*type == "item.completed") {
            const nlohmann::json* item = agent_member(*event, "item");
            const nlohmann::json* item_type = item ? agent_member(*item, "type") : nullptr;
            const nlohmann::json* item_text = item ? agent_member(*item, "text") : nullptr;
            // A later message replaces an earlier one, so progress notes sent before the final
            // answer are dropped.
            if (item_type && *item_type == "agent_message" && item_text && item_text->is_string())
                message = item_text->get<std::string>();
        } else if (*type == "turn.completed") {
            const nlohmann::json* counts = agent_member(*event, "usage");
            const nlohmann::json* input = counts ? agent_member(*counts, "input_tokens") : nullptr;
            const nlohmann::json* output = counts ? agent_member(*counts, "output_tokens") : nullptr;
            // Replaced, not added up: two turns reporting 10 and 25 input tokens leave 25.
            usage = agent_usage(agent_token_count(input), agent_token_count(output));
        }
    }
    // Trimming serves this test only; the message is returned with its white space intact.
    if (!message || utf8::trim_white_space(*message).empty())
        return std::unexpected(AiError::decode("Codex returned no final agent message"));
    return AgentAnswer{std::move(*message), usage};
}

// Reads the text as a strict record, and only the reader's ReadError becomes a refusal; another
// exception would pass through to the caller.
std::expected<std::string, std::string> extract_codex_test_answer(std::string_view text) {
    CodexLocalHealthPayload payload;
    try {
        payload = records::from_json<CodexLocalHealthPayload>(text);
    } catch (const records::ReadError&) {
        return std::unexpected(std::string("Codex returned an unreadable connection-test response"));
    }
    // A view into payload, hence the copy into a new string on return.
    std::string_view answer = utf8::trim_white_space(payload.answer);
    if (answer.empty()) return std::unexpected(std::string("Codex returned an empty connection-test response"));
    return std::string(answer);
}

// ---- status and provider -------------------------------------------------------------------

LocalCliStatus codex_local_status_body() {
    LocalCliStatus status;
    auto command = resolve_codex_cli();
    if (!command) {
        status.message = std::string(kCodexNotFoundMessage);
        return status;
    }
    status.installed = true;
    status.version = probe_agent_version(*command);

    auto login = run_codex_command(kCliProbeTimeout, *command, {"login", "status"}, std::nullopt);
    if (!login) {
        status.message = login.error().message;
        return status;
    }
    // Both streams are searched, so it does not matter which one carries the phrase. The line feed
    // keeps the end of one and the start of the other from joining into a false match.
    const std::string text = agent_text(login->stdout_bytes) + "\n" + agent_text(login->stderr_bytes);
    status.auth_mode = codex_auth_mode(text);
    // Needs both a successful exit and the ChatGPT mode; any other mode leaves the provider
    // refusing completions.
    status.authenticated = login->status.success() && status.auth_mode == "chatgpt";
    if (status.auth_mode == "chatgpt") status.message = std::string(kCodexReadyMessage);
    else if (status.auth_mode == "api_key") status.message = std::string(kCodexApiKeyMessage);
    else status.message = std::string(kCodexNotSignedInMessage);
    return status;
}

CompletionResult codex_local_complete(const CompletionRequest& request) {
    auto command = resolve_codex_cli();
    if (!command) return std::unexpected(AiError::other(std::string(kCodexNotFoundMessage)));
    LocalCliStatus status = codex_local_status_body();
    if (!status.authenticated) return std::unexpected(AiError::other(status.message));

    CodexLocalSettings settings;
    // The settings functions throw while the provider reports through std::expected; the exception
    // is converted here.
    try {
        settings = load_codex_local_settings();
    } catch (const AppError& e) {
        return std::unexpected(AiError::other(e.text()));
    }
    const std::string model = choose_local_agent_model(request.model, settings.model);
    // The model stands on the agent's command line: nothing there may read as an option.
    if (auto refusal = refuse_local_agent_model(model)) return std::unexpected(AiError::other(*refusal));

    const std::string prompt = build_codex_prompt(request.messages);
    auto scratch = codex_scratch_dir();
    if (!scratch) return std::unexpected(AiError::other(scratch.error()));
    const auto args = codex_exec_args(model, settings, *scratch);

    // Started after the probe, so the latency covers the agent run and the parsing but not the
    // sign-in check. The steady clock is unaffected by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    auto run = run_codex_command(kCliCompletionTimeout, *command, args, prompt);
    // A run that gave no result is a transport error; one that ended with a failing exit status is
    // reported on the next line with the agent's own output.
    if (!run) return std::unexpected(AiError::transport(run.error().message));
    if (!run->status.success()) return std::unexpected(AiError::other(cli_failure_message(kLabel, *run)));
    // Reached only after a successful exit, so a message printed by a failed run is never taken as
    // the answer.
    auto answer = parse_codex_json_events(run->stdout_bytes);
    if (!answer) return std::unexpected(answer.error());
    const std::uint64_t latency = elapsed_ms(std::chrono::steady_clock::now() - started);
    return provider_response(ProviderKind::codex_local, model, std::move(answer->text), answer->usage, latency);
}

// The function-local static is built once, on first use and thread-safely, and the reference stays
// valid until program exit.
const AiProvider& codex_local_provider() {
    static const CodexLocalProvider provider;
    return provider;
}

}  // namespace qm::ai
