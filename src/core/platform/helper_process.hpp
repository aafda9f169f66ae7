#pragma once
// Jobs the window runs in a process of its own: reading a long history takes memory (mapped
// pack pages, the allocator's freed heaps) that a process living for days would keep, where a
// process that ends gives all of it back. The window starts the helper program, relays what it
// tells and takes its answer; the helper runs the same engine call the window would have run.
//
// What a helper writes on its standard output, one line each: any number of lines of the job's
// own (progress), then "done ANSWER" (exit 0) or "failed KIND PAYLOAD" (exit 1, KIND the number
// of the AppError's kind). ANSWER and PAYLOAD run to the end of their line.
#include <cstdio>
#include <filesystem>
#include <functional>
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

// Runs `program` with `args` and gives its answer (the text after "done "). Every other line it
// writes before its answer goes to `on_line`, when given. `what` names the job in the failure
// texts ("the history index"). Throws AppError: the helper's own failure as it told it, Io when
// the program cannot start, Other when it ended without an answer.
std::string run_helper(const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view what,
                       const std::function<void(std::string_view line)>& on_line = {});

// The helper's side: runs `job` and writes its answer (a text of one line) or its failure to
// `out`; returns the exit status for main (0 answered, 1 failed).
int answer_helper(std::FILE* out, const std::function<std::string()>& job);

}  // namespace qm::platform
