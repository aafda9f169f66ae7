#pragma once
// The watchers: one task per watched repository asks Git for the working tree's status once a
// second, notices when the listed paths or their status codes change, and once the status has
// been quiet for the policy's debounce time starts one auto-commit pass with the listed paths.
// Polling only: no file-system notification. A status that fails (the runner's refusal of a pipe
// git would wait on) is logged when it starts failing, and again only after a scan worked.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/autocommit/runtime.hpp"

namespace qm::autocommit {

inline constexpr std::chrono::milliseconds kWatchPollPeriod{1000};
inline constexpr std::chrono::milliseconds kMinDebounce{250};

// `git status --porcelain=v2 -z` output as path -> two-character code: untracked "??", ignored
// "!!", ordinary, renamed or copied (the record of the old path skipped) and unmerged entries with
// their XY code. Malformed records are passed over; a later record for a path replaces an earlier.
std::map<std::string, std::string> parse_porcelain_status(std::string_view output);

// Stops a watcher of the same path (emitting "autocommit::watch_stopped"), starts a new one with
// debounce max(debounce_ms, 250) and emits "autocommit::watch_started" {repo}.
void start_autocommit_watcher(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                              std::uint32_t debounce_ms);

// Removes the repository's watcher and wakes it; when there was one, emits
// "autocommit::watch_stopped" {repo}. Nothing happens for a repository without one.
void stop_autocommit_watcher(AutoCommitRuntime& runtime, const std::string& repo);

// Stops every running watcher (the watch list is left as it is, so they resume at next start).
void stop_all_autocommit_watchers(AutoCommitRuntime& runtime);
void stop_all_autocommit_watchers();

// What the main window's focus changes start: the focus task of the smart workflows, with the
// application handle and whether the window gained the focus.
using FocusTask = std::function<void(std::shared_ptr<call::AppHandle>, bool focused)>;
// Registers a handler for window "main"'s focus changes; the window shell's part.
using FocusRegistrar = std::function<void(std::function<void(bool focused)>)>;

// Once per process, at start-up: stores the application handle for events (a second call does
// nothing), restarts the watcher of every watched repository whose folder exists and whose
// policy reads cleanly with committing on save on and messages not "none" (the others leave the
// watch list), and, when window "main" exists, has each of its focus changes start `focus_task`
// as a task of its own.
void resume_autocommit_watchers(const std::shared_ptr<AutoCommitRuntime>& runtime,
                                const std::shared_ptr<call::AppHandle>& app, const FocusRegistrar& register_focus,
                                const FocusTask& focus_task);

}  // namespace qm::autocommit
