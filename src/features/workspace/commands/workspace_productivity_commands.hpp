#pragma once
// The workspace productivity commands: workspaces and their exchange text, repository metadata
// with its todos, journal and pins, smart filters, in-app notifications, focus mode, pomodoro,
// time tracking and recent actions. Each body reads its arguments, runs its store work as one
// blocking-pool job and answers the records compactly; a refused argument fails the call before
// the store is touched.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands_workspace_productivity {

// Workspaces.
ipc::Answer workspace_list(ipc::Call& call);
ipc::Answer workspace_store_all(ipc::Call& call);
ipc::Answer workspace_save(ipc::Call& call);
ipc::Answer workspace_delete(ipc::Call& call);
ipc::Answer workspace_set_active(ipc::Call& call);
ipc::Answer workspace_export_json(ipc::Call& call);
ipc::Answer workspace_import_json(ipc::Call& call);

// Repository metadata.
ipc::Answer repo_meta_get(ipc::Call& call);
ipc::Answer repo_meta_get_many(ipc::Call& call);
ipc::Answer repo_meta_tag_add(ipc::Call& call);
ipc::Answer repo_meta_tag_remove(ipc::Call& call);
ipc::Answer repo_color_set(ipc::Call& call);
ipc::Answer repo_icon_set(ipc::Call& call);
ipc::Answer repo_notes_set(ipc::Call& call);

// Todos, journal and pins of a repository's metadata.
ipc::Answer repo_todo_list(ipc::Call& call);
ipc::Answer repo_todo_add(ipc::Call& call);
ipc::Answer repo_todo_set_done(ipc::Call& call);
ipc::Answer repo_todo_remove(ipc::Call& call);
ipc::Answer repo_journal_add(ipc::Call& call);
ipc::Answer repo_pin_list(ipc::Call& call);
ipc::Answer repo_pin_add(ipc::Call& call);
ipc::Answer repo_pin_remove(ipc::Call& call);

// Smart filters and notifications.
ipc::Answer smart_filter_list(ipc::Call& call);
ipc::Answer smart_filter_add(ipc::Call& call);
ipc::Answer smart_filter_remove(ipc::Call& call);
ipc::Answer notifications_list(ipc::Call& call);
ipc::Answer notification_add(ipc::Call& call);
ipc::Answer notification_dismiss(ipc::Call& call);

// Focus mode, pomodoro, time tracking and recent actions.
ipc::Answer focus_mode_get(ipc::Call& call);
ipc::Answer focus_mode_set(ipc::Call& call);
ipc::Answer pomodoro_get(ipc::Call& call);
ipc::Answer pomodoro_set(ipc::Call& call);
ipc::Answer time_tracker_tick(ipc::Call& call);
ipc::Answer recent_action_push(ipc::Call& call);
ipc::Answer recent_actions_get(ipc::Call& call);

}  // namespace qm::commands_workspace_productivity
