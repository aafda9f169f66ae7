#pragma once
// Jobs the window runs in a process of its own: reading a long history takes memory (mapped
// pack pages, the allocator's freed heaps) that a process living for days would keep, where a
// process that ends gives all of it back. The window starts the helper program, relays what it
// tells and takes its answer; the helper runs the same engine call the window would have run.
//
// What a helper writes on its standard output, one line each, any number of them in any order:
//   "alive"            it is still at work: its job advanced since the last beat (kHelperBeat)
//   "log RECORD"       a line of its log: RECORD is JSON {"level", "origin", "text"}, written
//                      again into this process's log as if logged here
//   any other line     the job's own (progress), handed to the caller
// and last "done ANSWER" (exit 0) or "failed ERROR" (exit 1): ERROR is JSON {"kind", "text",
// "kept"} (the AppError's kind by name, its text without the kind's own words, the parts the
// sanitiser keeps). ANSWER and the JSON run to the end of their line.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// The window's helper for long histories (the analytics index, a first graph page, the insights
// that read many commits). Looked for beside this process's program; when it is not there, a
// warning is logged and every job stays in this process. For the window only: a short-lived
// process does its work itself.
inline constexpr const char* kHistoryHelperName = "quillmoor-history-index";
void use_history_helper_beside_program();
// The helper to use, or none for every job in this process (tests, the helper itself).
void set_history_helper(std::optional<std::filesystem::path> program);
std::optional<std::filesystem::path> history_helper();

// A helper that writes nothing for this long is taken for hung and ended: 30 seconds, or
// QVX_TEST_HELPER_STALL_MS milliseconds when that is set to a number (for tests). A working
// helper says "alive" every kHelperBeat (a quarter of the limit when that is shorter) in which
// its job advanced (core/platform/work_ticks.hpp): one caught in a loop, or waiting on something
// that never comes, falls silent and is ended.
std::chrono::milliseconds helper_stall_limit();
inline constexpr std::chrono::milliseconds kHelperBeat{2000};

// How one run of a helper is watched.
struct HelperRun {
    // Every line of the job's own (progress), as it comes.
    std::function<void(std::string_view line)> on_line;
    // The repository whose view asked for the run (a graph page, an insight): closing that view
    // (cancel_view_helpers) ends it. Nothing for work of the program's own (the start-up index).
    std::optional<std::string> view;
    // Set from another thread by the job that asked, to end the run at once.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// Runs `program` with `args` and gives its answer (the text after "done "). `what` names the job
// in the failure texts ("the history index"). Throws AppError: the helper's own failure as it told
// it (its kind, text and kept parts), Io when the program cannot start, Other when it ended
// without an answer, was silent past helper_stall_limit() (it is then killed), or was cancelled.
std::string run_helper(const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view what,
                       const HelperRun& run = {});

// Ends every helper run going on for the view of the repository at `repo` (its tab or the
// repository was closed); each fails with "{what} was cancelled".
// Never throws.
void cancel_view_helpers(const std::string& repo) noexcept;

// The helper's side: sends this process's log records to `out` as "log" lines (the filter from
// RUST_LOG, as the window's), for main to call before anything logs.
void log_to_helper_output(std::FILE* out);
// The helper's side: runs `job`, saying "alive" every kHelperBeat in which the work ticks of this
// process moved, and writes its answer (a text of one line) or its failure to `out`; returns the
// exit status for main (0 answered, 1 failed). The job may write lines of its own to `out` (each
// with one call).
// For tests, QVX_TEST_HELPER_JOB set to "stuck" holds the job before it starts, doing nothing
// that ticks (a job caught in a loop); "crawling" ticks it slowly for two stall limits, saying
// nothing else, and then runs it (a job slow at one step).
int answer_helper(std::FILE* out, const std::function<std::string()>& job);

}  // namespace qm::platform
