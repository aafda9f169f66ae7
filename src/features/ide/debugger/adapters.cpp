/*
 * Works out, afresh for each request, what can be debugged in one repository: it probes runtimes,
 * searches for adapter programs, and turns the findings into launch configurations and blockers.
 * build_debug_environment drives this, and the adapter records must be complete before the
 * configurations are made, because labels and readiness are copied out of them. PHP and Node share
 * the file search in discover_debug_adapter, while Python is chosen by a trial import. A missing
 * tool is reported as data, not as an exception, so one absent runtime does not hide the others.
 * The only state kept between calls is the constant search and launch tables.
 */
#include "features/ide/debugger/adapters.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/debugger/session.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide::debugger {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* kPhpHint =
    "Install PHP Xdebug and a DAP adapter such as vscode-php-debug, or set QVX_PHP_DEBUG_ADAPTER to phpDebug.js.";
constexpr const char* kNodeHint =
    "Install a js-debug DAP adapter or set QVX_NODE_DEBUG_ADAPTER to its adapter JavaScript file.";
// Stands only while no Python runs at all; once one runs without debugpy, python_adapter replaces
// it with a hint naming that interpreter.
constexpr const char* kPythonHint =
    "Install debugpy with python -m pip install debugpy, or set a Python executable on PATH.";

std::string ascii_lower(std::string_view text) { return utf8::ascii_lower(text); }

// A variable that is unset or holds only white space gives nothing, so the search goes on. Any
// other value wins without a check that the file exists.
std::optional<AdapterCommand> from_override(const std::string& var) {
    auto value = env::get_utf8(var.c_str());
    if (!value) return std::nullopt;
    const std::string trimmed(utf8::trim_white_space(*value));
    if (trimmed.empty()) return std::nullopt;
    const std::string source = fmt::format("env:{}", var);
    // A script cannot be started by itself, so a ".js" value in any letter case becomes an
    // argument of node. Any other value is taken whole as the program, with no splitting: "adapter
    // --flag" would be one program name, not a name and an argument.
    if (ascii_lower(fs::path(trimmed).extension().string()) == ".js") return node_adapter_command(trimmed, source);
    return AdapterCommand{trimmed, {}, trimmed, source};
}

// Availability follows the adapter command alone. A missing PHP CLI or an Xdebug that is not
// reported changes the detail text but not the flag, since the one PHP configuration listens for
// sessions and does not start a script.
DebugAdapterInfo php_adapter(const fs::path& root) {
    DebugAdapterInfo info{"php", "PHP Xdebug", "php", std::nullopt, std::nullopt, kPhpHint, false};
    auto version = run_probe("php", {"-v"}, root);
    auto modules = run_probe("php", {"-m"}, root);
    // The module list is lowered first because PHP prints the name as "Xdebug". A failed probe
    // counts as not reported.
    const bool xdebug = modules && ascii_lower(*modules).find("xdebug") != std::string::npos;
    info.command = discover_debug_adapter("QVX_PHP_DEBUG_ADAPTER", root, php_adapter_search());
    info.available = info.command.has_value();
    if (!version) {
        info.detail = info.command ? fmt::format("PHP CLI not found | {}", info.command->display)
                                   : std::string("PHP CLI and vscode-php-debug adapter missing");
    } else if (!info.command) {
        info.detail = fmt::format("{} | vscode-php-debug adapter missing", first_line_trimmed(*version));
    } else {
        info.detail = fmt::format("{} | {} | {}", first_line_trimmed(*version),
                                  xdebug ? "Xdebug loaded" : "Xdebug not reported by php -m", info.command->display);
    }
    return info;
}

// Unlike PHP, this needs both the runtime and the adapter: the debugged file runs in Node, and so
// does an adapter found as a script.
DebugAdapterInfo node_adapter(const fs::path& root) {
    DebugAdapterInfo info{"node", "Node JavaScript", "node", std::nullopt, std::nullopt, kNodeHint, false};
    auto version = run_probe("node", {"--version"}, root);
    info.command = discover_debug_adapter("QVX_NODE_DEBUG_ADAPTER", root, node_adapter_search());
    info.available = version && info.command;
    if (!version) {
        info.detail = info.command ? fmt::format("Node runtime missing | {}", info.command->display)
                                   : std::string("Node runtime and js-debug adapter missing");
    } else {
        info.detail = info.command ? fmt::format("{} | {}", first_line_trimmed(*version), info.command->display)
                                   : fmt::format("{} | js-debug adapter missing", first_line_trimmed(*version));
    }
    return info;
}

// Every Python called `name` on PATH outside the repository: the first by its bare name (as the
// probes run it), each later one (a different file) by its path.
std::vector<std::string> pythons_named(const std::string& name, const fs::path& root) {
    std::vector<std::string> out;
    std::vector<fs::path> seen;
    for (const fs::path& found : process::find_programs_outside(name, process::search_path(), root)) {
        std::error_code ec;
        // Two PATH entries may be links to one file. Comparing resolved paths keeps such a Python
        // from being probed twice; when resolving fails, the path as found stands in, so the entry
        // is not lost.
        fs::path real = fs::canonical(found, ec);
        if (ec) real = found;
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        // With /opt/py/python and /usr/bin/python as different files, the result is "python" and
        // "/usr/bin/python". Duplicates are dropped per name only, so "python" and "python3" may
        // still lead to the same interpreter.
        out.push_back(seen.empty() ? name : found.string());
        seen.push_back(std::move(real));
    }
    return out;
}

// The first Python that runs and imports debugpy, by python, py and python3 in turn and each of
// them in PATH order: a shim that lacks it (a virtual environment's, a version manager's) must
// not hide the system Python that has it.
DebugAdapterInfo python_adapter(const fs::path& root) {
    DebugAdapterInfo info{"python", "Python debugpy", "python", std::nullopt, std::nullopt, kPythonHint, false};
    std::vector<std::string> without_debugpy;
    // The loop fills this by name first and PATH position second, so every "python" is tried
    // before the first "py".
    std::vector<std::string> candidates;
    for (const char* name : {"python", "py", "python3"})
        for (auto& found : pythons_named(name, root)) candidates.push_back(std::move(found));
    for (const std::string& candidate : candidates) {
        // Asking for the version first separates a Python that does not run from one that merely
        // lacks debugpy; only the latter is remembered for the detail and the hint. A candidate
        // costs at most two probes, each with its own time limit.
        if (!run_probe(candidate, {"--version"}, root)) continue;
        // The import names the same module that the command below starts with -m, so a debugpy
        // package without its adapter part does not pass.
        if (!run_probe(candidate, {"-c", "import debugpy.adapter"}, root)) {
            without_debugpy.push_back(candidate);
            continue;
        }
        AdapterCommand command{candidate, {"-m", "debugpy.adapter"}, fmt::format("{} -m debugpy.adapter", candidate),
                               "python-debugpy"};
        info.detail = fmt::format("{} | {}", candidate, command.display);
        info.command = std::move(command);
        info.available = true;
        return info;
    }
    // Empty here means that no candidate answered the version probe, whether none was found or
    // none ran.
    if (without_debugpy.empty()) {
        info.detail = "Python runtime missing";
        return info;
    }
    // With two such interpreters this reads "python, python3 | debugpy is not importable".
    info.detail = fmt::format("{} | debugpy is not importable", fmt::join(without_debugpy, ", "));
    // Name the interpreter the user has, so the hint can be pasted as it stands.
    info.setup_hint = fmt::format(
        "Install debugpy with {} -m pip install debugpy (Debian: apt install python3-debugpy), or put a Python "
        "that has it on PATH.",
        without_debugpy.front());
    return info;
}

std::string program_path(const std::string& root_slash, const std::string& rel) { return root_slash + "/" + rel; }

// The configurations that launch one program file, by adapter.
struct LaunchFileKind {
    // Must equal the id of an adapter record that build_debug_environment adds, or adapter_of
    // throws.
    std::string_view adapter_id;
    std::string_view config_id;
    std::string_view label_word;
    std::string_view language;
    std::string_view description;
    std::string_view dap_name;
    std::string_view dap_type;
    // In order of preference and relative to the repository root; the first that exists becomes
    // the program.
    std::vector<std::string> candidates;
};

// Read by both launch_configs and launch_file_config, so a kind added here is offered for its
// well-known files and can also be started for a chosen file. The views in it point at string
// literals and stay valid for the whole run.
const std::vector<LaunchFileKind>& launch_file_kinds() {
    static const std::vector<LaunchFileKind> kinds{
        {"node", "node:launch-file", "Node", "javascript", "Launches the selected JavaScript file through a Node DAP adapter.",
         "QVX Node", "pwa-node", {"index.js", "src/index.js", "main.js", "server.js"}},
        {"python", "python:launch-file", "Python", "python", "Launches the selected Python file through debugpy.",
         "QVX Python", "python", {"main.py", "app.py", "manage.py"}},
    };
    return kinds;
}

// Returns a reference into `adapters`, so the vector must outlive its use and must not grow
// meanwhile.
const DebugAdapterInfo& adapter_of(const std::vector<DebugAdapterInfo>& adapters, std::string_view id) {
    for (const auto& a : adapters)
        if (a.id == id) return a;
    throw AppError::other("unknown debug adapter");
}

// Does not check that `program` exists. launch_configs passes a file it has just found, while
// launch_file_config passes on its caller's choice.
DebugLaunchConfig file_config(const LaunchFileKind& kind, const std::string& root_slash, const std::string& program,
                              const DebugAdapterInfo& adapter) {
    DebugLaunchConfig c;
    c.id = std::string(kind.config_id);
    c.label = fmt::format("Launch {} {}", kind.label_word, program);
    c.adapter_id = std::string(kind.adapter_id);
    c.adapter_label = adapter.label;
    c.language = std::string(kind.language);
    c.cwd = root_slash;
    c.program = program;
    c.description = std::string(kind.description);
    // A brace list of pairs that each start with a string becomes a JSON object. The program is
    // made absolute here although c.program stays relative: "src/index.js" under "/work/app" is
    // sent as "/work/app/src/index.js".
    c.arguments = {{"name", std::string(kind.dap_name)}, {"type", std::string(kind.dap_type)}, {"request", "launch"},
                   {"program", program_path(root_slash, program)}, {"cwd", root_slash}};
    // Every kind other than Node takes the Python option, so a third kind would need its own
    // branch here.
    if (kind.adapter_id == "node") c.arguments["console"] = "integratedTerminal";
    else c.arguments["justMyCode"] = true;
    c.ready = adapter.available;
    return c;
}

// The PHP entry is present in every repository because it listens and names no program. Each file
// kind adds at most one entry: a repository with src/index.js and app.py gets three configurations
// in the order PHP, Node, Python.
std::vector<DebugLaunchConfig> launch_configs(const fs::path& root, const std::string& root_slash,
                                              const std::vector<DebugAdapterInfo>& adapters) {
    std::vector<DebugLaunchConfig> out;
    {
        const auto& php = adapter_of(adapters, "php");
        DebugLaunchConfig c;
        c.id = "php:xdebug-listen";
        c.label = "Listen for PHP Xdebug";
        c.adapter_id = "php";
        c.adapter_label = php.label;
        c.language = "php";
        c.cwd = root_slash;
        c.description = "Listens on Xdebug port 9003 for browser, CLI, and test sessions.";
        c.arguments = {{"name", "QVX PHP Xdebug"}, {"type", "php"},         {"request", "launch"},
                       {"port", 9003},             {"cwd", root_slash}, {"pathMappings", Json::object()}};
        // An unavailable adapter does not remove its configuration; the entry is still listed,
        // marked as not ready.
        c.ready = php.available;
        out.push_back(std::move(c));
    }
    for (const auto& kind : launch_file_kinds())
        if (auto program = first_existing_file(root, kind.candidates))
            out.push_back(file_config(kind, root_slash, *program, adapter_of(adapters, kind.adapter_id)));
    return out;
}

}  // namespace

// The marker must be lower case, since it is looked for in lowered folder names. It catches
// folders with a version suffix, such as "xdebug.php-debug-1.2.3", which the exact home candidate
// does not match.
const AdapterSearch& php_adapter_search() {
    static const AdapterSearch search{
        {"node_modules/vscode-php-debug/out/phpDebug.js", "node_modules/php-debug-adapter/out/phpDebug.js"},
        {"AppData/Roaming/npm/node_modules/vscode-php-debug/out/phpDebug.js",
         ".vscode/extensions/xdebug.php-debug/out/phpDebug.js"},
        "php-debug",
        {"out/phpDebug.js"}};
    return search;
}

// Several layouts are listed because the server script lies under src or dist/src depending on how
// js-debug was installed. The order is the order of preference.
const AdapterSearch& node_adapter_search() {
    static const AdapterSearch search{
        {"node_modules/js-debug/src/dapDebugServer.js", "node_modules/@vscode/js-debug/src/dapDebugServer.js",
         "node_modules/vscode-js-debug/src/dapDebugServer.js", "node_modules/@vscode/js-debug/dist/src/dapDebugServer.js"},
        {"AppData/Roaming/npm/node_modules/js-debug/src/dapDebugServer.js",
         "AppData/Roaming/npm/node_modules/@vscode/js-debug/src/dapDebugServer.js"},
        "js-debug",
        {"src/dapDebugServer.js", "dist/src/dapDebugServer.js"}};
    return search;
}

bool read_debug_trust(const fs::path& root) { return load_ide_trust_record(root).trusted; }

void require_debug_trust(const fs::path& root, std::string_view action) { require_ide_trust(root, action); }

// The result says two things: having a value means success, even with empty text. A quiet import
// such as python_adapter's prints nothing and still succeeds, so callers must test for a value and
// not for text.
std::optional<std::string> run_probe(const std::string& program, const std::vector<std::string>& args,
                                     const fs::path& fence) {
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    ToolRunOutput run;
    try {
        // The working directory matters for Python: with -c it puts the current folder on the
        // module path, so running inside the repository would let a folder named debugpy there
        // satisfy the import.
        run = run_program(command, {.cwd = "/", .fence = fence, .time_limit = kProbeTimeLimit});
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (run.failed()) return std::nullopt;
    // Some programs print their version to standard error, so that stream is the fallback when
    // standard output is blank.
    if (!utf8::trim_white_space(run.stdout_text).empty()) return std::move(run.stdout_text);
    return std::move(run.stderr_text);
}

// "v20.1.0\r\nmore" gives "v20.1.0". When there is no line feed, substr takes the whole text
// because npos means up to the end.
std::string first_line_trimmed(std::string_view text) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return std::string(utf8::trim_white_space(line));
}

// The path is a single argument, so spaces in it need no quoting. `display` is joined for reading
// only and is not meant to be split again.
AdapterCommand node_adapter_command(const fs::path& path, std::string source) {
    const std::string text = slash_path_of(path);
    return AdapterCommand{"node", {text}, fmt::format("node {}", text), std::move(source)};
}

// Returns the candidate itself, not the joined path, so callers can store it as a
// repository-relative program.
std::optional<std::string> first_existing_file(const fs::path& root, const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates)
        if (names_regular_file(root / candidate)) return candidate;
    return std::nullopt;
}

std::optional<AdapterCommand> discover_debug_adapter(const std::string& override_var, const fs::path& root,
                                                     const AdapterSearch& search) {
    // The override comes first, so a user can replace an adapter that the repository or the home
    // folder also provides.
    if (auto command = from_override(override_var)) return command;
    for (const auto& candidate : search.repo_candidates)
        if (names_regular_file(root / candidate)) return node_adapter_command(root / candidate, "repo-node-modules");
    auto home = dirs::home_dir();
    // Both remaining stages start from the home folder, so without one the search ends here.
    if (!home) return std::nullopt;
    for (const auto& candidate : search.home_candidates)
        if (names_regular_file(*home / candidate)) return node_adapter_command(*home / candidate, "user-node-modules");
    std::error_code ec;
    fs::directory_iterator it(*home / ".vscode" / "extensions", ec);
    // A missing extensions folder is the normal case where VS Code is not installed, so it means
    // not found and is no error.
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The marker may stand anywhere in the folder name: "ms-vscode.js-debug-1.2.3" matches
        // "js-debug". A match alone is not enough; one of the extension files must exist in it
        // too.
        if (ascii_lower(it->path().filename().string()).find(search.extension_marker) == std::string::npos) continue;
        for (const auto& file : search.extension_files)
            if (names_regular_file(it->path() / file)) return node_adapter_command(it->path() / file, "vscode-extension");
    }
    return std::nullopt;
}

// `env` must come from build_debug_environment, whose adapter records are looked up here. The
// result may have `ready` false; the caller has to look at it.
std::optional<DebugLaunchConfig> launch_file_config(const DebugEnvironment& env, std::string_view config_id,
                                                   const std::string& program) {
    for (const auto& kind : launch_file_kinds())
        if (kind.config_id == config_id)
            return file_config(kind, env.repo_path, program, adapter_of(env.adapters, kind.adapter_id));
    return std::nullopt;
}

DebugEnvironment build_debug_environment(std::string_view repo_path) {
    const fs::path root = debugger_repo_root(repo_path);
    DebugEnvironment env;
    env.repo_path = slash_path_of(root);
    // Being untrusted does not stop the scan: the caller still gets the full result, with a
    // blocker that explains what to enable.
    env.trusted = read_debug_trust(root);
    env.adapters.push_back(php_adapter(root));
    env.adapters.push_back(node_adapter(root));
    env.adapters.push_back(python_adapter(root));
    // Must follow the three adapters above, because adapter_of throws for a record that is not
    // there yet.
    env.launch_configs = launch_configs(root, env.repo_path, env.adapters);
    if (!env.trusted)
        env.blockers.push_back({"ide-trust-required", "Enable IDE project trust before the app starts debugger adapters.",
                                "warning"});
    // Each unavailable adapter gives one finding, such as "adapter-missing:python". These are
    // "info" because the other languages can still be debugged, while missing trust is a "warning"
    // that concerns all of them.
    for (const auto& adapter : env.adapters) {
        if (adapter.available) continue;
        env.blockers.push_back({fmt::format("adapter-missing:{}", adapter.id),
                                adapter.setup_hint.value_or(fmt::format("Install {} debugger support.", adapter.label)),
                                "info"});
    }
    env.checked_at = time_text::utc_now_rfc3339();
    return env;
}

}  // namespace qm::ide::debugger
