/*
 * Starts outside programs through process::run and turns each result into a ToolOutcome with
 * readable texts. run_tool is run_program with the limit that tool_time_limit takes from the
 * environment at each call, plus a note on standard error when the limit ended the run. A failed
 * start comes back as an error number, while a program that ran and failed is an ordinary outcome
 * with its exit code.
 */
#include "features/toolbox/tool_run.hpp"

#include <charconv>

#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::toolbox {

namespace {

std::string kept_text(const std::string& bytes, bool cut) {
    std::string text = utf8::lossy(bytes);
    if (cut) {
        text += '\n';
        text += kToolOutputCut;
        text += '\n';
    }
    return text;
}

}  // namespace

std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            std::chrono::milliseconds limit) {
    process::Command command;
    // front() on an empty vector is undefined, so an empty list is answered with ENOENT before
    // anything is read from it.
    if (argv.empty()) return std::unexpected(ENOENT);
    command.program = argv.front();
    command.args.assign(argv.begin() + 1, argv.end());
    if (cwd) command.cwd = *cwd;
    command.timeout = limit;
    command.keep_per_stream = kToolOutputKept;
    command.end_group_with_child = true;
    auto run = process::run(command);
    if (!run) return std::unexpected(run.error().code);
    ToolOutcome outcome;
    outcome.out = kept_text(run->out, run->out_cut);
    outcome.err = kept_text(run->err, run->err_cut);
    outcome.exit_code = run->exit_code;
    outcome.stopped = run->timed_out;
    // A run ended by the limit carries no exit code, whatever process::run reported.
    if (outcome.stopped) outcome.exit_code.reset();
    return outcome;
}

std::chrono::milliseconds limit_from_env(const char* variable, std::chrono::milliseconds fallback) {
    if (auto text = env::get(variable)) {
        long long ms = 0;
        auto [end, err] = std::from_chars(text->data(), text->data() + text->size(), ms);
        // The whole text must be the number: "500" gives 500 ms, while "500ms", "0", "-5" and a
        // value too large for long long give the fallback.
        if (err == std::errc() && end == text->data() + text->size() && ms > 0) return std::chrono::milliseconds(ms);
    }
    return fallback;
}

std::chrono::milliseconds tool_time_limit() { return limit_from_env("QVX_TEST_TOOL_LIMIT_MS", std::chrono::minutes(60)); }

void append_note(std::string& text, std::string_view note) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += note;
}

std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
    auto outcome = run_program(argv, cwd, tool_time_limit());
    if (outcome && outcome->stopped) append_note(outcome->err, "[stopped after 60 minutes]");
    return outcome;
}

}  // namespace qm::toolbox
