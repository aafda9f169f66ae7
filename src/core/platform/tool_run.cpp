/*
 * Turns an argument list and a set of limits into a process::Command, runs it and reshapes the
 * result into text that can be shown. The run_tool() overloads end in run_program(), with the time
 * limit taken from tool_time_limit() and a note added when that limit stopped the run.
 */
#include "core/platform/tool_run.hpp"

#include <charconv>

#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::process {

namespace {

std::string kept_text(const std::string& bytes, bool cut, bool mark) {
    std::string text = utf8::lossy(bytes);
    if (cut && mark) {
        text += '\n';
        text += kToolOutputCut;
        text += '\n';
    }
    return text;
}

}  // namespace

std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            const ToolRun& how) {
    Command command;
    // Checked before front(), which needs at least one element.
    if (argv.empty()) return std::unexpected(ENOENT);
    command.program = argv.front();
    command.args.assign(argv.begin() + 1, argv.end());
    if (cwd) command.cwd = *cwd;
    command.env = how.env;
    command.timeout = how.limit;
    command.keep_per_stream = how.keep;
    if (how.keep_tail > 0) command.keep_tail_per_stream = how.keep_tail;
    command.end_group_with_child = true;
    auto run = process::run(command);
    if (!run) return std::unexpected(run.error().code);
    ToolOutcome outcome;
    outcome.out = kept_text(run->out, run->out_cut, how.mark_cut);
    outcome.err = kept_text(run->err, run->err_cut, how.mark_cut);
    outcome.out_cut = run->out_cut;
    outcome.err_cut = run->err_cut;
    outcome.out_tail = std::move(run->out_tail);
    outcome.err_tail = std::move(run->err_tail);
    outcome.exit_code = run->exit_code;
    outcome.stopped = run->timed_out;
    // A run stopped by the limit carries no exit code, whatever the process run reported.
    if (outcome.stopped) outcome.exit_code.reset();
    return outcome;
}

std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            std::chrono::milliseconds limit) {
    return run_program(argv, cwd, ToolRun{.limit = limit});
}

std::chrono::milliseconds limit_from_env(const char* variable, std::chrono::milliseconds fallback) {
    if (auto text = env::get(variable)) {
        long long ms = 0;
        auto [end, err] = std::from_chars(text->data(), text->data() + text->size(), ms);
        // The whole text has to be a positive number: "5000" is taken, while "5s", "0", "-1" and a
        // number too large for long long give the fallback.
        if (err == std::errc() && end == text->data() + text->size() && ms > 0) return std::chrono::milliseconds(ms);
    }
    return fallback;
}

std::chrono::milliseconds tool_time_limit() { return limit_from_env("QVX_TEST_TOOL_LIMIT_MS", std::chrono::minutes(60)); }

void append_note(std::string& text, std::string_view note) {
    // Text that ends in the cut line already ends with a line feed, so no blank line appears
    // between that line and the note.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += note;
}

std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                         ToolRun how) {
    // Replaces whatever limit the caller put in `how`; the other settings are kept.
    how.limit = tool_time_limit();
    auto outcome = run_program(argv, cwd, how);
    if (outcome && outcome->stopped) {
        append_note(outcome->err, kStoppedAfterHour);
        // The tail is kept apart from the start of the output, so it needs the note too. It stays
        // empty when no tail was asked for.
        if (how.keep_tail > 0) append_note(outcome->err_tail, kStoppedAfterHour);
    }
    return outcome;
}

std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
    return run_tool(argv, cwd, ToolRun{.limit = tool_time_limit()});
}

}  // namespace qm::process
