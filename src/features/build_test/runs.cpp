#include "features/build_test/runs.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/tool_run.hpp"
#include "core/platform/utf8.hpp"
#include "features/build_test/parsers.hpp"
#include "features/build_test/toolchain.hpp"
#include "features/ide/trust.hpp"

namespace qm::build_test {
namespace {

// The part of each output kept for the parsers, and for the tails.
constexpr std::size_t kParsedPerStream = 64u << 20;
constexpr std::size_t kTailPerStream = 64u << 10;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the last `limit` bytes of `text`, moved forward off continuation bytes.
std::size_t tail_start(std::string_view text, std::size_t limit) {
    std::size_t start = text.size() - limit;
    while (start < text.size() && is_continuation(text[start])) ++start;
    return start;
}

// The tail of an output that went past its kept part: the last bytes read, always marked.
std::string cut_stream_tail(std::string_view raw_tail, std::size_t limit) {
    std::string_view kept = raw_tail.size() > limit ? raw_tail.substr(tail_start(raw_tail, limit)) : raw_tail;
    // A cut before a character's first byte that is itself not UTF-8 still starts clean.
    return std::string(kTruncatedMarker) + utf8::lossy(kept);
}

// The tool's name: the first element in lower case, its folder and every trailing ".exe" taken off.
std::string tool_name(const std::string& first) {
    std::string name = utf8::to_lower(first);
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    while (name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

// Stable libtest refuses its unstable JSON format unless told it is bootstrapping: without this
// every default Cargo test run would report no case at all.
bool needs_rustc_bootstrap(const std::vector<std::string>& argv) {
    if (argv.empty() || tool_name(argv.front()) != "cargo") return false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "-Zunstable-options") return true;
        if (argv[i] == "-Z" && i + 1 < argv.size() && argv[i + 1] == "unstable-options") return true;
    }
    return false;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// The command to run: the caller's when given and not empty; else the detected one, which the
// repository itself proposed and so runs only where the user trusts the repository.
std::vector<std::string> chosen_command(const std::string& repo, const std::optional<std::vector<std::string>>& cmd,
                                        const std::optional<std::vector<std::string>>& detected,
                                        std::string_view what) {
    if (cmd && !cmd->empty()) return *cmd;
    if (!detected)
        throw AppError::invalid(fmt::format("could not detect a {} command for this repo. Pass `cmd`.", what));
    if (!ide::repo_trusted_by_user(repo)) throw ide::proposed_command_error(join_command(*detected));
    return *detected;
}

std::optional<Toolchain> detect_quietly(const std::string& repo) {
    try {
        return toolchain_detect_body(repo);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

}  // namespace

std::string output_tail(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(kTruncatedMarker) + std::string(text.substr(tail_start(text, limit)));
}

void add_auto_fix_flag(std::vector<std::string>& argv) {
    if (argv.empty()) return;
    for (const auto& a : argv)
        if (a == "--fix" || a == "-a") return;
    static const struct {
        const char* tool;
        std::vector<std::string> flags;
    } kFlags[] = {{"eslint", {"--fix"}}, {"biome", {"--fix"}},   {"ruff", {"--fix"}},
                  {"cargo", {"--fix", "--allow-dirty"}}, {"rubocop", {"-a"}}, {"prettier", {"--write"}}};
    const std::string name = tool_name(argv.front());
    for (const auto& f : kFlags) {
        if (name == f.tool) {
            argv.insert(argv.end(), f.flags.begin(), f.flags.end());
            return;
        }
    }
}

std::string join_command(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) {
        if (!out.empty()) out += ' ';
        out += a;
    }
    return out;
}

std::string spawn_failure_prefix(const std::string& command) { return fmt::format("failed to spawn `{}`: ", command); }

ChildRun run_child(const std::string& repo, const std::vector<std::string>& argv, std::string_view env_name,
                   std::string_view env_value, std::size_t tail_limit, const std::string& start_failure) {
    process::ToolRun how{.limit = {}, .keep = kParsedPerStream, .keep_tail = kTailPerStream, .mark_cut = false, .env = {}};
    how.env[std::string(env_name)] = std::string(env_value);
    if (needs_rustc_bootstrap(argv)) how.env["RUSTC_BOOTSTRAP"] = "1";
    // A program named by a relative path ("vendor/bin/phpunit") is the repository's own.
    std::vector<std::string> program_argv = argv;
    if (!argv.empty() && argv.front().find('/') != std::string::npos && !argv.front().starts_with('/'))
        program_argv.front() = (std::filesystem::path(repo) / argv.front()).string();
    const auto started = std::chrono::steady_clock::now();
    auto run = process::run_tool(program_argv, repo, how);
    if (!run) throw AppError::other(start_failure + os_error_text(run.error()));
    ChildRun out;
    out.duration_ms = elapsed_ms(started);
    out.exit_code = run->exit_code;
    out.out_tail = run->out_cut ? cut_stream_tail(run->out_tail, tail_limit) : output_tail(run->out, tail_limit);
    out.err_tail = run->err_cut ? cut_stream_tail(run->err_tail, tail_limit) : output_tail(run->err, tail_limit);
    out.out = std::move(run->out);
    out.err = std::move(run->err);
    return out;
}

LintRunResult run_lint_command(const std::string& repo, const std::vector<std::string>& argv, bool auto_fix) {
    if (argv.empty()) throw AppError::invalid("empty lint command");
    std::vector<std::string> run_argv = argv;
    if (auto_fix) add_auto_fix_flag(run_argv);
    LintRunResult result;
    result.command = join_command(run_argv);
    ChildRun run = run_child(repo, run_argv, "GIT_TERMINAL_PROMPT", "0", kLintTailLimit,
                             spawn_failure_prefix(result.command));
    result.findings = parse_lint_output(argv.front(), run.out, run.err);
    result.exit_code = run.exit_code;
    for (const auto& f : result.findings) {
        if (f.severity == LintSeverity::error) ++result.error_count;
        else if (f.severity == LintSeverity::warning) ++result.warning_count;
    }
    result.stderr_tail = std::move(run.err_tail);
    result.auto_fix_applied = auto_fix;
    return result;
}

TestRunResult run_test_command(const std::string& repo, const std::vector<std::string>& argv) {
    if (argv.empty()) throw AppError::invalid("empty test command");
    TestRunResult result;
    result.command = join_command(argv);
    ChildRun run = run_child(repo, argv, "GIT_TERMINAL_PROMPT", "0", kRunTailLimit, spawn_failure_prefix(result.command));
    result.duration_ms = run.duration_ms;
    result.cases = parse_test_output(argv, run.out, run.err);
    // The runner's own count wins: a quiet run lists no case, a verbose one may not list each.
    if (auto summary = parse_test_summary(run.out, run.err)) {
        result.passed = summary->passed;
        result.failed = summary->failed;
        result.skipped = summary->skipped;
        result.counted_from = "summary";
    } else if (!result.cases.empty()) {
        for (const auto& c : result.cases) {
            if (c.status == TestCaseStatus::passed) ++result.passed;
            else if (c.status == TestCaseStatus::skipped) ++result.skipped;
            else ++result.failed;
        }
        result.counted_from = "cases";
    }
    result.exit_code = run.exit_code;
    result.ok = run.exit_code == 0 && result.failed == 0;
    result.stdout_tail = std::move(run.out_tail);
    result.stderr_tail = std::move(run.err_tail);
    return result;
}

LintRunReply repo_lint_run(const std::string& repo, const std::optional<std::vector<std::string>>& cmd, bool auto_fix) {
    require_repo_dir(repo);
    auto toolchain = detect_quietly(repo);
    auto argv = chosen_command(repo, cmd, toolchain ? toolchain->lint_cmd : std::nullopt, "lint");
    return {repo, std::move(toolchain), run_lint_command(repo, argv, auto_fix)};
}

TestRunReply repo_test_run(const std::string& repo, const std::optional<std::vector<std::string>>& cmd) {
    require_repo_dir(repo);
    auto toolchain = detect_quietly(repo);
    auto argv = chosen_command(repo, cmd, toolchain ? toolchain->test_cmd : std::nullopt, "test");
    return {repo, std::move(toolchain), run_test_command(repo, argv)};
}

}  // namespace qm::build_test
