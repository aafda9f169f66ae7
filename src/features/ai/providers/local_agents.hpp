#pragma once
// What the local agent providers (Codex, Claude, Grok: command-line clients the user signed in to
// with a subscription) share: the records of their commands, finding a client on PATH, the
// official sign-in launcher, the message of a failed run, the version line, recognising API-key
// sign-in, the one prompt form and model rule, and private scratch folders with one prompt file
// per request.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/local_cli.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {

// ---- command results -----------------------------------------------------------------------

// The answer of each agent's status command.
struct LocalCliStatus {
    bool installed = false;
    bool authenticated = false;
    std::optional<std::string> version;
    std::optional<std::string> auth_mode;
    std::string message;

    bool operator==(const LocalCliStatus&) const = default;
};

constexpr auto record_fields(const LocalCliStatus*) {
    using namespace records;
    using R = LocalCliStatus;
    return record<R>("LocalCliStatus", req("installed", &R::installed), req("authenticated", &R::authenticated),
                     opt("version", &R::version), opt("auth_mode", &R::auth_mode), req("message", &R::message));
}

// The answer of the Claude and Grok connection tests.
struct LocalCliTestResult {
    std::string message;
    std::string model;
    std::uint64_t latency_ms = 0;

    bool operator==(const LocalCliTestResult&) const = default;
};

constexpr auto record_fields(const LocalCliTestResult*) {
    using namespace records;
    using R = LocalCliTestResult;
    return record<R>("LocalCliTestResult", req("message", &R::message), req("model", &R::model),
                     req("latency_ms", &R::latency_ms));
}

// The answer of the Codex connection test, with the two Codex settings it ran with.
struct CodexLocalTestResult {
    std::string message;
    std::string model;
    std::string reasoning_effort;
    std::string speed;
    std::uint64_t latency_ms = 0;

    bool operator==(const CodexLocalTestResult&) const = default;
};

constexpr auto record_fields(const CodexLocalTestResult*) {
    using namespace records;
    using R = CodexLocalTestResult;
    return record<R>("CodexLocalTestResult", req("message", &R::message), req("model", &R::model),
                     req("reasoning_effort", &R::reasoning_effort), req("speed", &R::speed),
                     req("latency_ms", &R::latency_ms));
}

// The answer of each agent's connect command (the official sign-in was started).
struct LocalCliConnectResult {
    std::string provider;  // "codex_local", "claude_local" or "grok_local"
    bool started = false;
    std::string message;

    bool operator==(const LocalCliConnectResult&) const = default;
};

constexpr auto record_fields(const LocalCliConnectResult*) {
    using namespace records;
    using R = LocalCliConnectResult;
    return record<R>("LocalCliConnectResult", req("provider", &R::provider), req("started", &R::started),
                     req("message", &R::message));
}

// ---- helpers -------------------------------------------------------------------------------

// The first regular file (links followed) named one of `names` in the folders of PATH, in
// PATH's order and, within a folder, in the names' order; an empty PATH entry looks the bare
// name up in the working folder. The execute bit plays no part. None when PATH is unset or
// nothing matches.
std::optional<std::filesystem::path> cli_search_path(const std::vector<std::string>& names);

// Starts the client's own sign-in (`command` then `sign_in_args`) and returns at once; the
// sign-in runs on by itself. "Could not start official CLI sign-in: {}" when it cannot start.
std::expected<void, std::string> start_official_cli_sign_in(const CliCommand& command,
                                                            const std::vector<std::string>& sign_in_args);

// The message of a failed run: its standard error when that is not blank, else its standard
// output, trimmed and cut to 2000 characters; when both are blank, "{label} exited with status
// {status}".
std::string cli_failure_message(std::string_view label, const CliOutput& run);

// The first line of the output that is not blank, trimmed; none when every line is blank.
std::optional<std::string> first_output_line(std::string_view bytes);

// Whether an authentication method a client reported names API-key sign-in ("api" and "key"
// anywhere in it, any letter case).
bool is_api_key_auth(const std::optional<std::string>& method);

// The prompt the agents get: `preamble`, two line feeds, then each message as its role upper-cased,
// ":", a line feed, its content unchanged and two line feeds.
std::string build_local_agent_prompt(std::string_view preamble, const std::vector<Message>& messages);

// The model a request runs with: the request's own unless it is blank or "account-default",
// else the settings' model.
std::string choose_local_agent_model(const std::string& request_model, const std::string& settings_model);

// Whether a model names the signed-in account's default (no model is named to the agent).
bool is_account_default_model(std::string_view model);

// A model the agent may be given on its command line: none when it is fine, else the refusal
// text. One starting with "-" would be read as an option, and control characters have no place
// in a model name.
std::optional<std::string> refuse_local_agent_model(std::string_view model);

// The agent's scratch folder: `name` and the user's id ("{name}-{uid}") in the temporary folder
// (TMPDIR, else "/tmp"), created 0700 when missing. A folder that is not a real folder owned by
// this user is refused; one of ours open to others is made 0700. The error is the system's text.
std::expected<std::filesystem::path, std::string> local_agent_scratch_dir(std::string_view name);

// A prompt file of one request in a scratch folder: a new file with a fresh name, 0600, never
// through a link; removed when the object goes.
class ScratchPromptFile {
public:
    ScratchPromptFile() = default;
    explicit ScratchPromptFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~ScratchPromptFile();
    ScratchPromptFile(ScratchPromptFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ScratchPromptFile& operator=(ScratchPromptFile&& other) noexcept;
    ScratchPromptFile(const ScratchPromptFile&) = delete;
    ScratchPromptFile& operator=(const ScratchPromptFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `text` to a new prompt file in `folder`. The error is the system's text.
std::expected<ScratchPromptFile, std::string> write_scratch_prompt_file(const std::filesystem::path& folder,
                                                                        std::string_view text);

}  // namespace qm::ai
