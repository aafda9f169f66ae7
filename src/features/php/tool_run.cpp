/*
 * Runs PHP quality tools and Artisan commands as child processes in the Composer root and packs
 * the results into a PhpToolRun. Both entry points check their input first, build an argument
 * vector, cap the time with run_time_limit and start it through run_tool_process, with the
 * repository root as the fence. run_php_tool then turns JSON on stdout into editor diagnostics for
 * the tools whose report shape is known here. run_artisan_command instead screens the command name
 * against a block list before anything is read from the project. Rejected input leaves as an
 * AppError, whereas a finished run with a non-zero exit code is returned as an ordinary result.
 */
#include "features/php/tool_run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/php/composer.hpp"
#include "features/php/toolchain.hpp"

namespace qm::php {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Both limits count bytes, not characters, so text outside ASCII reaches them sooner.
constexpr std::size_t kArtisanCommandLimit = 120;
constexpr std::size_t kArtisanArgumentLimit = 240;

// The commands that wipe, reset or rewrite the database, the schema or the queue.
constexpr std::array<std::string_view, 6> kBlockedArtisanCommands = {
    "db:wipe", "migrate:fresh", "migrate:reset", "migrate:refresh", "schema:dump", "queue:clear"};

// The parts are views into `text`, so the caller must keep that string alive while using them.
// There is one part more than there are colons: "migrate:fresh" gives "migrate" and "fresh",
// "a::b" has an empty middle part, and an empty text gives one empty part.
std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return parts;
        text.remove_prefix(colon + 1);
    }
}

// Gives nothing when the key is absent or its value is null, negative, fractional or a string, so
// a finding without a usable position is still reported, just without that number.
std::optional<std::uint32_t> position_number(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(it->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A file name from a tool's report as a repository-relative path; none for an absolute one
// outside the repository.
std::optional<std::string> reported_rel_path(const std::string& name, const fs::path& root) {
    // A relative name is taken as it stands; only an absolute one is tested against the root.
    // Backslashes become slashes in either case, so "src\A.php" is reported as "src/A.php".
    std::string out;
    if (name.starts_with('/')) {
        if (!confine::is_within(root, name)) return std::nullopt;
        out = rel_display_path(root, name);
    } else {
        out = name;
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Expects an object whose "files" member maps each file name to an object with a "messages" array.
// A part with another shape is skipped rather than failing the run, and the severity is fixed to
// "error" instead of being read from the report.
std::vector<ide::IdeDiagnostic> phpstan_diagnostics(const Json& report, const fs::path& root) {
    std::vector<ide::IdeDiagnostic> out;
    if (!report.is_object()) return out;
    auto files = report.find("files");
    if (files == report.end() || !files->is_object()) return out;
    for (auto file = files->begin(); file != files->end(); ++file) {
        // When this is empty because the file lies outside the repository, its messages are still
        // listed, only without a path.
        const std::optional<std::string> rel = reported_rel_path(file.key(), root);
        if (!file->is_object()) continue;
        auto messages = file->find("messages");
        if (messages == file->end() || !messages->is_array()) continue;
        for (const Json& m : *messages) {
            out.push_back({rel, "php", "error", text_member(m, "message").value_or("PHPStan diagnostic"),
                           position_number(m, "line"), std::nullopt, text_member(m, "identifier"), "phpstan"});
        }
    }
    return out;
}

// Expects a flat array with one object per finding, each naming its own file. Missing members fall
// back to defaults, so every array element yields one diagnostic.
std::vector<ide::IdeDiagnostic> psalm_diagnostics(const Json& report, const fs::path& root) {
    std::vector<ide::IdeDiagnostic> out;
    if (!report.is_array()) return out;
    for (const Json& finding : report) {
        std::optional<std::string> rel;
        if (auto file = text_member(finding, "file_path")) rel = reported_rel_path(*file, root);
        out.push_back({std::move(rel), "php", text_member(finding, "severity").value_or("error"),
                       text_member(finding, "message").value_or("Psalm diagnostic"),
                       position_number(finding, "line_from"), position_number(finding, "column_from"),
                       text_member(finding, "type"), "psalm"});
    }
    return out;
}

// The repository-relative path as the tool is given it from the Composer root: relative to it
// when inside it, else absolute; never taken for an option.
std::string path_argument(const fs::path& root, const fs::path& croot, const std::string& rel) {
    const fs::path target = root / rel;
    std::string arg = confine::is_within(croot, target) ? rel_display_path(croot, target) : ide::path_to_lossy_string(target);
    // The Composer root itself has an empty path relative to itself, and an empty argument would
    // not name a directory.
    if (arg.empty()) arg = ".";
    // A file called "-x.php" is passed as "./-x.php", which names the same file but cannot be read
    // as a switch.
    if (arg.starts_with('-')) arg = "./" + arg;
    return arg;
}

// Covers U+0000 to U+001F, U+007F and U+0080 to U+009F, so tabs and line breaks count too. It
// takes a decoded code point: tested byte by byte, the continuation bytes of ordinary UTF-8
// letters would match.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Throws for an argument that is too long, holds a control character or is not valid UTF-8. An
// empty argument passes. An oversized one is refused without being decoded, since `bad` already
// stops the loop.
void check_artisan_argument(std::string_view arg) {
    bool bad = arg.size() > kArtisanArgumentLimit;
    for (std::size_t i = 0; i < arg.size() && !bad;) {
        auto d = utf8::decode_at(arg, i);
        bad = !d || is_control(d->value);
        if (d) i += d->length;
    }
    if (bad) throw AppError::invalid("CLI argument is invalid");
}

// The ranges are spelled out so the test does not depend on the locale. Spaces are not in the set,
// so an accepted command is a single word.
bool artisan_command_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

void fill_outcome(PhpToolRun& run, RunOutcome outcome) {
    run.stdout_text = std::move(outcome.stdout_text);
    run.stderr_text = std::move(outcome.stderr_text);
    run.exit_code = outcome.exit_code;
    run.timed_out = outcome.timed_out;
    run.duration_ms = outcome.duration_ms;
    run.stdout_truncated = outcome.stdout_truncated;
    run.stderr_truncated = outcome.stderr_truncated;
}

}  // namespace

// An absent request takes the default, 0 becomes 1 second, and anything above kMaxRunSecs is
// lowered to it.
std::uint64_t run_time_limit(std::optional<std::uint64_t> requested) {
    const std::uint64_t secs = requested.value_or(kDefaultRunSecs);
    return std::clamp<std::uint64_t>(secs, 1, kMaxRunSecs);
}

RunOutcome run_tool_process(const fs::path& cwd, const std::vector<std::string>& command,
                            std::uint64_t time_limit_secs, const fs::path& repo_root) {
    if (command.empty()) throw AppError::invalid("command is required");
    // The steady clock keeps the duration right when the system time is changed during a run.
    const auto started = std::chrono::steady_clock::now();
    ide::ToolRunOutput out =
        ide::run_program(command, {.cwd = cwd,
                                   .fence = repo_root,
                                   .time_limit = std::chrono::seconds(time_limit_secs),
                                   .keep_bytes = kRunOutputLimit});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return {std::move(out.stdout_text),
            std::move(out.stderr_text),
            out.exit_code,
            out.timed_out,
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
            out.stdout_truncated,
            out.stderr_truncated};
}

// An empty list can mean no findings, a tool without a reader here, or output that is not one
// complete JSON value, such as a report cut off at the output limit. Exit code and stderr are
// needed to tell these apart.
std::vector<ide::IdeDiagnostic> read_tool_diagnostics(std::string_view tool_id, std::string_view stdout_text,
                                                      const fs::path& root) {
    const Json report = Json::parse(stdout_text, nullptr, /*allow_exceptions=*/false);
    if (report.is_discarded()) return {};
    if (tool_id == "phpstan") return phpstan_diagnostics(report, root);
    if (tool_id == "psalm") return psalm_diagnostics(report, root);
    return {};
}

PhpToolRun run_php_tool(const fs::path& root, const std::string& tool_id, const std::optional<std::string>& rel_path,
                        std::optional<std::uint64_t> timeout_secs) {
    std::vector<std::string> scratch;
    const ComposerProject project = read_composer_project(root, scratch);
    const fs::path croot = composer_root(root, project);

    std::optional<std::string> checked;
    // A blank path counts as no path, and the tool then runs with its own arguments alone.
    if (rel_path && !utf8::trim_white_space(*rel_path).empty())
        checked = ide::ide_resolve_repo_path(root, *rel_path).rel_path;

    // The hyphenated spelling is accepted as an alias. From here on the id comes from the tool's
    // entry, so the comparisons below see one spelling.
    const PhpToolSpec* tool = find_php_tool(tool_id == "php-cs-fixer" ? "php_cs_fixer" : tool_id);
    if (tool == nullptr) throw AppError::invalid(fmt::format("unsupported PHP tool '{}'", tool_id));
    if (!vendor_bin_has_tool(croot, tool->executable) && !find_on_path(tool->executable, root))
        throw AppError::invalid(fmt::format("{} is not installed in vendor/bin or on PATH", tool->executable));

    std::vector<std::string> command = php_tool_command(root, croot, tool->executable);
    command.insert(command.end(), tool->run_args.begin(), tool->run_args.end());
    if (checked) command.push_back(path_argument(root, croot, *checked));

    PhpToolRun run;
    run.repo_path = ide::path_to_lossy_string(root);
    run.tool_id = tool->id;
    run.rel_path = checked;
    run.display_command = ide::display_command(command);
    run.cwd_rel_path = rel_display_path_or_dot(root, croot);
    fill_outcome(run, run_tool_process(croot, command, run_time_limit(timeout_secs), root));
    // Moved only now because the display text and the process call above both read `command`.
    run.command = std::move(command);
    // Needs the tool id and the captured stdout, so it must follow fill_outcome.
    run.diagnostics = read_tool_diagnostics(run.tool_id, run.stdout_text, root);
    if (run.tool_id == "pint")
        run.notes.push_back("Pint is run with --test so QVX does not format files without a dedicated save or format action.");
    if (run.tool_id == "php_cs_fixer")
        run.notes.push_back(
            "PHP CS Fixer is run with --dry-run so QVX does not format files without a dedicated save or format action.");
    return run;
}

// The console accepts shortened names, so comparing whole names would not be enough. A command is
// refused when it has as many parts as a blocked name and each part is a prefix of its
// counterpart, in any letter case. "mig:f" splits into "mig" and "f", which begin "migrate" and
// "fresh", so it is refused; "migrate" has one part against two and passes, and "migrate:rollback"
// passes because no blocked second part starts with "rollback".
void reject_blocked_artisan_command(std::string_view trimmed) {
    const std::string lowered = utf8::ascii_lower(trimmed);
    // These views point into `lowered`, which therefore has to stay a named local for the whole
    // loop.
    const std::vector<std::string_view> parts = split_colons(lowered);
    for (std::string_view blocked : kBlockedArtisanCommands) {
        const std::vector<std::string_view> names = split_colons(blocked);
        if (names.size() != parts.size()) continue;
        bool abbreviates = true;
        for (std::size_t i = 0; i < parts.size() && abbreviates; ++i) abbreviates = names[i].starts_with(parts[i]);
        if (abbreviates)
            throw AppError::invalid(fmt::format(
                "Artisan command '{}' is blocked because it can destroy or rewrite project state", trimmed));
    }
}

PhpToolRun run_artisan_command(const fs::path& root, const std::string& command, const std::vector<std::string>& args,
                               std::optional<std::uint64_t> timeout_secs) {
    // Everything after this uses the trimmed text, so the name that is checked is also the one
    // that is run and recorded.
    const std::string trimmed(utf8::trim_white_space(command));
    if (trimmed.empty() || trimmed.size() > kArtisanCommandLimit) throw AppError::invalid("invalid Artisan command");
    if (!std::all_of(trimmed.begin(), trimmed.end(), artisan_command_char))
        throw AppError::invalid("Artisan command contains unsupported characters");
    // The console takes a word that starts with "-" for an option and runs the first argument
    // instead: the command checked here would not be the one that runs.
    if (trimmed.front() == '-') throw AppError::invalid("invalid Artisan command");
    reject_blocked_artisan_command(trimmed);
    for (const std::string& arg : args) check_artisan_argument(arg);

    std::vector<std::string> scratch;
    const ComposerProject project = read_composer_project(root, scratch);
    const fs::path croot = composer_root(root, project);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory of
    // that name is not.
    if (::stat((croot / "artisan").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError::invalid("artisan was not found in this project");

    // Each argument stays its own element, so spaces inside one do not split it.
    std::vector<std::string> argv = {"php", "artisan", trimmed};
    argv.insert(argv.end(), args.begin(), args.end());
    PhpToolRun run;
    run.repo_path = ide::path_to_lossy_string(root);
    run.tool_id = "artisan";
    run.rel_path = rel_display_path(root, croot / "artisan");
    run.artisan_command = trimmed;
    run.args = args;
    run.display_command = ide::display_command(argv);
    run.cwd_rel_path = rel_display_path_or_dot(root, croot);
    fill_outcome(run, run_tool_process(croot, argv, run_time_limit(timeout_secs), root));
    run.command = std::move(argv);
    return run;
}

}  // namespace qm::php
