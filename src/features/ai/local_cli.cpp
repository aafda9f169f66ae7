/*
 * Builds one process description from a located client and its arguments, then either runs it to
 * its end or starts it detached. Both ways share the same command line and the same scrubbed
 * environment; the timed run adds the input text, working folder, deadline and output limit.
 * Whatever cuts a run short becomes a CliError, while a child that ended by itself gives a
 * CliOutput, whatever its exit code.
 */
#include "features/ai/local_cli.hpp"

#include <signal.h>
#include <string.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"

extern char** environ;

namespace qm::ai {
namespace {

// The extension of a file name: the text after its last ".", unless that dot opens the name.
std::string_view extension_of(std::string_view file_name) {
    // "run.cmd" gives "cmd"; "tool." and ".cmd" both give empty text.
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return file_name.substr(dot + 1);
}

// The program's environment less the variables a client must not see: each is named for removal.
std::map<std::string, std::optional<std::string>> scrubbed_env() {
    std::map<std::string, std::optional<std::string>> out;
    // environ itself may be null when the process has no environment; otherwise a null pointer
    // ends the array.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // An entry without "=" counts as a name in full, because find then returns npos and substr
        // takes everything.
        std::string_view name = entry.substr(0, entry.find('='));
        if (is_scrubbed_env_name(name)) out.emplace(std::string(name), std::nullopt);
    }
    return out;
}

// Sets only what both ways of starting a client have in common; a limit or stream setting added
// here would also reach detached children.
process::Command process_command(const CliCommand& command, const std::vector<std::string>& arguments) {
    CliCommandLine line = find_cli_executable(command, arguments);
    process::Command cmd;
    cmd.program = std::move(line.program);
    cmd.args = std::move(line.args);
    cmd.inherit_env = true;
    cmd.env = scrubbed_env();
    cmd.proxy_credentials = true;  // the client reaches its service through the program's proxy
    return cmd;
}

}  // namespace

bool is_scrubbed_env_name(std::string_view name) { return name.starts_with("QVX_"); }

CliCommandLine find_cli_executable(const CliCommand& command, const std::vector<std::string>& arguments) {
    CliCommandLine line;
    const std::string program = command.program.string();
    // Kept as a named local because ext is a view into it.
    const std::string file_name = command.program.filename().string();
    const std::string_view ext = extension_of(file_name);
    if (utf8::ascii_iequals(ext, "cmd") || utf8::ascii_iequals(ext, "bat")) {
        line.program = "cmd.exe";
        line.args = {"/C", program};
    } else {
        line.program = program;
    }
    // The order matters: for a script a.cmd with the leading argument x and the call's argument y,
    // the list becomes /C, a.cmd, x, y.
    line.args.insert(line.args.end(), command.args.begin(), command.args.end());
    line.args.insert(line.args.end(), arguments.begin(), arguments.end());
    return line;
}

std::string CliExitStatus::text() const {
    if (code) return fmt::format("exit status: {}", *code);
    if (signal) {
        // sigabbrev_np returns null for a number it has no name for; the text then carries the
        // number alone.
        const char* abbrev = ::sigabbrev_np(*signal);
        std::string out = abbrev ? fmt::format("signal: {} (SIG{})", *signal, abbrev) : fmt::format("signal: {}", *signal);
        if (core_dumped) out += " (core dumped)";
        return out;
    }
    return "exit status: unknown";
}

CliRunResult run_cli_with_timeout(std::chrono::nanoseconds timeout, const CliCommand& command,
                                  const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& stdin_text,
                                  const std::optional<std::filesystem::path>& working_dir, std::string_view label) {
    process::Command cmd = process_command(command, arguments);
    cmd.cwd = working_dir;
    cmd.input = stdin_text;
    // The runner's clock counts whole milliseconds; a part of one still counts as one.
    cmd.timeout = std::chrono::ceil<std::chrono::milliseconds>(timeout);
    cmd.output_limit = kCliOutputLimit;
    // A client that did not take the whole prompt would answer another question.
    cmd.stop_on_input_error = true;

    auto ran = process::run(cmd);
    if (!ran) {
        const auto& e = ran.error();
        // Only a failure at the start stage means that the program did not run; failures at other
        // stages are reported as Io.
        auto kind = e.stage == process::Error::Stage::Start ? CliError::Kind::Start : CliError::Kind::Io;
        return std::unexpected(CliError{kind, e.code, os_error_text(e.code)});
    }
    process::Output& out = *ran;
    // The first match decides the error: a failed prompt write is reported even if the deadline or
    // the output limit was hit as well. In all three cases the output collected so far is dropped.
    if (out.input_error != 0)
        return std::unexpected(CliError{CliError::Kind::Write, out.input_error, os_error_text(out.input_error)});
    if (out.timed_out)
        return std::unexpected(CliError{CliError::Kind::TimedOut, 0, fmt::format("{} command timed out", label)});
    if (out.over_limit)
        return std::unexpected(
            CliError{CliError::Kind::OutputTooLarge, 0, fmt::format("{} output exceeded 64 MiB", label)});

    // Reached also after a non-zero exit or a signal, so callers must check status before they
    // rely on the output.
    CliOutput result;
    result.status.code = out.exit_code;
    result.status.signal = out.signal;
    result.status.core_dumped = out.core_dumped;
    result.stdout_bytes = std::move(out.out);
    result.stderr_bytes = std::move(out.err);
    return result;
}

std::expected<void, std::string> start_cli_detached(const CliCommand& command,
                                                    const std::vector<std::string>& arguments) {
    process::Command cmd = process_command(command, arguments);
    // Success means only that the child was started; how it ends is not reported to the caller.
    auto started = process::start_detached(cmd);
    if (!started) return std::unexpected(os_error_text(started.error().code));
    return {};
}

}  // namespace qm::ai
