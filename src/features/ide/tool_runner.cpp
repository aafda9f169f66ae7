/*
 * Starts outside programs from an argument list and turns what they print into bounded UTF-8 text.
 * The timed wrapper and the version probes go through run_program, so name lookup, the fence and
 * the output limits work alike for them. The finders build on one another: a tool's status comes
 * from its first usable version line, and the Python and TypeScript finders ask for that status.
 * Nothing is cached here, so asking again starts the program again.
 */
#include "features/ide/tool_runner.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// A few bytes past the limit are read, so that a cut character and the flag come out as the
// whole output would give them (decoding never makes a text shorter).
constexpr std::size_t kReadSlack = 4;

// The limit applies after decoding because decoding can lengthen the text: one invalid byte
// becomes the three bytes of U+FFFD. The flag is also set when bytes were already dropped while
// reading, even if the decoded rest fits.
Truncated decoded(const std::string& raw, bool dropped, std::size_t limit) {
    Truncated t = truncate_utf8(utf8::lossy(raw), limit);
    t.truncated = t.truncated || dropped;
    return t;
}

}  // namespace

ToolRunOutput run_program(const std::vector<std::string>& command, const ProgramRun& run) {
    if (command.empty() || command.front().empty()) throw AppError::invalid("command is required");
    std::string program = command.front();
    // Only a bare name goes through the fenced search. A command with a slash, such as the
    // node_modules/.bin path from find_node_bin, is used as it stands, which is how a repository's
    // own compiler can be started.
    if (program.find('/') == std::string::npos) {
        auto found = process::find_program_outside(program, process::search_path(), run.fence.value_or(fs::path()));
        // A name that is not found gives the same kind of error as a failed start, so callers such
        // as probe_output_version have one case to handle.
        if (!found) throw AppError::io_errno(ENOENT);
        program = found->string();
    }
    process::Command cmd;
    cmd.program = std::move(program);
    cmd.args.assign(command.begin() + 1, command.end());
    cmd.env = run.env;
    cmd.cwd = run.cwd;
    cmd.path_fence = run.fence;
    if (run.time_limit) cmd.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(*run.time_limit);
    cmd.keep_per_stream = run.keep_bytes + kReadSlack;
    cmd.end_group_with_child = true;
    auto out = process::run(cmd);
    if (!out) throw AppError::io_errno(out.error().code);

    ToolRunOutput result;
    Truncated so = decoded(out->out, out->out_cut, run.keep_bytes);
    Truncated se = decoded(out->err, out->err_cut, run.keep_bytes);
    result.stdout_text = std::move(so.text);
    result.stdout_truncated = so.truncated;
    result.stderr_text = std::move(se.text);
    result.stderr_truncated = se.truncated;
    // Left empty when the run has no exit code; failed() then compares an empty optional with 0,
    // which is unequal, and so counts the run as failed.
    if (out->exit_code) result.exit_code = *out->exit_code;
    result.timed_out = out->timed_out;
    return result;
}

ToolRunOutput run_tool_with_timeout(const std::vector<std::string>& command, const fs::path& cwd,
                                    std::uint64_t time_limit_secs) {
    // The fields left out keep ProgramRun's defaults, which supply the prompt-free environment and
    // the output limit.
    return run_program(command, {.cwd = cwd, .fence = cwd, .time_limit = std::chrono::seconds(time_limit_secs)});
}

Truncated truncate_utf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return {std::string(text), false};
    // text[cut] is the first byte left out, and it exists because the text is longer than the
    // limit. While it is a continuation byte, the cut would split a character and moves back: "aé"
    // is 61 C3 A9, so a limit of 2 meets A9, steps back to C3 and keeps "a".
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return {std::string(text.substr(0, cut)), true};
}

std::string first_line_summary(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() != text.size() && line.ends_with('\r')) line.remove_suffix(1);
    return truncate_utf8(utf8::trim_white_space(line), 200).text;
}

// Meant for reading, not for splitting back into arguments: {"git", "commit", "-m", "a b"} gives
// git commit -m "a b", while an element without white space stays bare even if it holds a double
// quote.
std::string display_command(const std::vector<std::string>& command) {
    std::string out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) out += ' ';
        const std::string& part = command[i];
        bool spaced = false;
        for (std::size_t k = 0; k < part.size() && !spaced; ++k) spaced = utf8::white_space_at(part, k) > 0;
        if (!spaced) {
            out += part;
            continue;
        }
        out += '"';
        for (char c : part) {
            if (c == '"') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::optional<std::string> probe_output_version(const fs::path& cwd, const std::vector<std::string>& command,
                                                const std::optional<fs::path>& fence) {
    ToolRunOutput run;
    try {
        run = run_program(command, {.cwd = cwd, .fence = fence, .time_limit = std::chrono::seconds(5)});
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (run.failed()) return std::nullopt;
    // Standard output comes first, so a line of standard error is used only when standard output
    // has no usable one. The newline between them keeps the last line of one from running into the
    // first of the other.
    const std::string joined = run.stdout_text + "\n" + run.stderr_text;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        std::string_view trimmed = utf8::trim_white_space(line);
        if (trimmed.empty() || trimmed.starts_with("Errors parsing")) continue;
        return first_line_summary(line);
    }
    return std::nullopt;
}

std::optional<IdeToolStatus> probe_tool_version(const std::string& name, const fs::path& fence) {
    auto version = probe_output_version(".", {name, "--version"}, fence);
    if (!version) return std::nullopt;
    return IdeToolStatus{name, true, std::move(version), {name}, "path", true};
}

std::optional<std::string> detect_python_command(const fs::path& fence) {
    for (const char* launcher : {"python", "py"})
        if (probe_tool_version(launcher, fence)) return std::string(launcher);
    return std::nullopt;
}

std::optional<std::string> first_regular_file(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        struct stat st {};
        // npm usually puts links into .bin, and stat judges what a link points to; a broken link
        // fails here and is passed over.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path_to_lossy_string(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> find_node_bin(const fs::path& root, const std::string& name) {
    return first_regular_file({root / "node_modules" / ".bin" / name});
}

std::optional<std::string> find_vendor_bin(const fs::path& root, const std::string& name) {
    return first_regular_file({root / "vendor" / "bin" / name});
}

std::optional<IdeToolStatus> typescript_compiler_status(const fs::path& root, bool probe_local) {
    const std::vector<std::string> check = {"--noEmit", "--pretty", "false"};
    if (auto local = find_node_bin(root, "tsc")) {
        std::optional<std::string> version;
        // A local compiler is reported because its file exists; its version stays empty when it is
        // not asked for or when the probe fails.
        if (probe_local) version = probe_output_version(root, {*local, "--version"}, root);
        std::vector<std::string> command{*local};
        command.insert(command.end(), check.begin(), check.end());
        return IdeToolStatus{"tsc", true, std::move(version), std::move(command), "node_modules", true};
    }
    auto status = probe_tool_version("tsc", root);
    if (!status) return std::nullopt;
    status->command = {"tsc"};
    status->command.insert(status->command.end(), check.begin(), check.end());
    return status;
}

}  // namespace qm::ide
