/*
 * Getters copy their state out under read access, while the two setters hold the write lock from
 * the change through the save, so no other writer comes between them. Focus time takes another
 * path: it goes through update_repo_meta, which applies the change to one repository's entry.
 */
#include "features/workspace/focus.hpp"

#include "core/error/app_error.hpp"
#include "features/workspace/repo_meta.hpp"
#include "features/workspace/stamps.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {

FocusModeState focus_mode_get() {
    auto access = read_workspace_store();
    return access.store.focus_mode;
}

FocusModeState focus_mode_set(const std::optional<std::string>& repo) {
    auto access = lock_workspace_store();
    FocusModeState& focus = access.store.focus_mode;
    if (repo) focus = {repo, now_ms()};
    else focus = {};
    // Copied while the lock is held, because `focus` refers into the shared store.
    FocusModeState copy = focus;
    workspace_store_save(access.store);
    return copy;
}

PomodoroState pomodoro_get() {
    auto access = read_workspace_store();
    return access.store.pomodoro;
}

PomodoroState pomodoro_set(const PomodoroState& state) {
    auto access = lock_workspace_store();
    access.store.pomodoro = state;
    workspace_store_save(access.store);
    return state;
}

RepoMeta time_tracker_tick(const std::string& repo, std::int64_t seconds) {
    // Both ends are accepted: 0 adds no time but still stamps the last focus, and 86,401 is
    // refused.
    if (seconds < 0 || seconds > 86'400) throw AppError::invalid("focus seconds must be between 0 and 86,400");
    return update_repo_meta(repo, [&](RepoMeta& meta) {
        meta.focus_seconds += seconds;
        meta.last_focused_ts = now_ms();
    });
}

}  // namespace qm::workspace
