#pragma once
// The user's working state kept in the workspace store: the focus mode (one repository and when
// the focus began), the pomodoro state the front end runs, and the focus seconds it measures per
// repository. The native side runs no timer: it stores what it is given and stamps times.
#include <cstdint>
#include <optional>
#include <string>

#include "features/workspace/records.hpp"

namespace qm::workspace {

FocusModeState focus_mode_get();

// With a repository: focus on it from now (setting the same one again restarts the clock).
// Without: focus mode off. Saves; throws the save's AppError with the change kept in memory.
FocusModeState focus_mode_set(const std::optional<std::string>& repo);

PomodoroState pomodoro_get();

// Stores the state exactly as given (no check of phase order, times or counts) and saves.
PomodoroState pomodoro_set(const PomodoroState& state);

// Adds `seconds` (0 to 86,400, else AppError Invalid before anything is touched) to the focus
// seconds of the `repo` entry, created when missing, and stamps its last focus with now. Returns
// the whole entry after the change.
RepoMeta time_tracker_tick(const std::string& repo, std::int64_t seconds);

}  // namespace qm::workspace
