#pragma once
// Which debug adapters can run for one repository and which launch configurations it offers:
// the PHP (Xdebug), Node and Python (debugpy) adapters, each found by probing its runtime with a
// short child process and searching for the adapter program in a fixed order; the built-in
// configurations from the repository's well-known program files; and the trust gate every
// adapter-starting or adapter-talking operation passes. Computed afresh on every call.
//
// A repository is never a place programs are taken from on its own say: the probes run in the
// file-system root with a time limit, and bare program names (the runtimes, the adapter's
// interpreter) resolve only from absolute PATH folders outside the repository.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::ide::debugger {

inline constexpr std::chrono::seconds kProbeTimeLimit{5};

// How to start an adapter process.
struct AdapterCommand {
    std::string program;
    std::vector<std::string> args;
    std::string display;
    std::string source;  // "env:NAME", "repo-node-modules", "user-node-modules", "vscode-extension", "python-debugpy"

    bool operator==(const AdapterCommand&) const = default;
};

struct DebugAdapterInfo {
    std::string id;       // "php", "node", "python"
    std::string label;    // "PHP Xdebug", "Node JavaScript", "Python debugpy"
    std::string runtime;  // "php", "node", "python"
    std::optional<AdapterCommand> command;
    std::optional<std::string> detail;
    std::optional<std::string> setup_hint;
    bool available = false;
};

struct DebugLaunchConfig {
    std::string id;
    std::string label;
    std::string adapter_id;
    std::string adapter_label;
    std::string request = "launch";
    std::string language;
    std::string cwd;
    std::optional<std::string> program;  // repository-relative
    std::string description;
    nlohmann::json arguments;  // the launch request's arguments
    bool ready = false;
};

struct DebugCheck {
    std::string code;
    std::string message;
    std::string severity;  // "warning" or "info"
};

struct DebugEnvironment {
    std::string repo_path;  // canonical root, "/" separators
    std::string checked_at;
    std::vector<DebugAdapterInfo> adapters;  // php, node, python
    std::vector<DebugLaunchConfig> launch_configs;
    std::vector<DebugCheck> blockers;
    bool trusted = false;
};

// The adapters, configurations and findings of one repository. Throws AppError RepoNotFound,
// or the trust store's errors.
DebugEnvironment build_debug_environment(std::string_view repo_path);

// The configuration `config_id` ("node:launch-file" or "python:launch-file") made for the
// repository-relative `program`, whether or not one of the well-known program files exists:
// what "launch this file" starts. Nothing for any other id.
std::optional<DebugLaunchConfig> launch_file_config(const DebugEnvironment& env, std::string_view config_id,
                                                   const std::string& program);

// Whether the user trusts the repository: the IDE's own trust decision, kept in the user's
// store; nothing inside the work tree counts. Throws the store's errors.
bool read_debug_trust(const std::filesystem::path& root);

// The gate: AppError Invalid "IDE project trust is required for {}" with `action` when the user
// does not trust the repository (and the store's errors).
void require_debug_trust(const std::filesystem::path& root, std::string_view action);

// Runs the program (a bare name from PATH folders outside `fence`) in the file-system root with
// empty input and the probe time limit. Its standard output when that holds more than blanks,
// else its standard error; nothing when it cannot start, fails, or runs too long.
std::optional<std::string> run_probe(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& fence);

// The text up to its first line break, trimmed; the whole text trimmed without one.
std::string first_line_trimmed(std::string_view text);

// Where one adapter program is searched for.
struct AdapterSearch {
    std::vector<std::string> repo_candidates;
    std::vector<std::string> home_candidates;
    std::string extension_marker;
    std::vector<std::string> extension_files;
};

const AdapterSearch& php_adapter_search();
const AdapterSearch& node_adapter_search();

// The override variable, the repository's candidates, the home candidates, then marked folders
// under ~/.vscode/extensions; nothing when none yields a program.
std::optional<AdapterCommand> discover_debug_adapter(const std::string& override_var, const std::filesystem::path& root,
                                                     const AdapterSearch& search);

// `node <path>` (backslashes as "/").
AdapterCommand node_adapter_command(const std::filesystem::path& path, std::string source);

// The first candidate that is a regular file below the root (links followed), as written.
std::optional<std::string> first_existing_file(const std::filesystem::path& root,
                                               const std::vector<std::string>& candidates);

}  // namespace qm::ide::debugger
