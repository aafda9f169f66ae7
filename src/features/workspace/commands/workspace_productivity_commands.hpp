#pragma once
// The workspace productivity commands: workspaces and their exchange text, repository metadata
// with its todos, journal and pins, smart filters, in-app notifications, focus mode, pomodoro,
// time tracking and recent actions. Each body reads its arguments, runs its store work as one
// blocking-pool job and answers the records compactly; a refused argument fails the call before
// the store is touched.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::workspace::commands {

// Workspaces.
call::Answer workspace_list(call::Call& call);
call::Answer workspace_store_all(call::Call& call);
call::Answer workspace_save(call::Call& call);
call::Answer workspace_delete(call::Call& call);
call::Answer workspace_set_active(call::Call& call);
call::Answer workspace_export_json(call::Call& call);
call::Answer workspace_import_json(call::Call& call);

// Repository metadata.
call::Answer repo_meta_get(call::Call& call);
call::Answer repo_meta_get_many(call::Call& call);
call::Answer repo_meta_tag_add(call::Call& call);
call::Answer repo_meta_tag_remove(call::Call& call);
call::Answer repo_color_set(call::Call& call);
call::Answer repo_icon_set(call::Call& call);
call::Answer repo_notes_set(call::Call& call);

// Todos, journal and pins of a repository's metadata.
call::Answer repo_todo_list(call::Call& call);
call::Answer repo_todo_add(call::Call& call);
call::Answer repo_todo_set_done(call::Call& call);
call::Answer repo_todo_remove(call::Call& call);
call::Answer repo_journal_add(call::Call& call);
call::Answer repo_pin_list(call::Call& call);
call::Answer repo_pin_add(call::Call& call);
call::Answer repo_pin_remove(call::Call& call);

// Smart filters and notifications.
call::Answer smart_filter_list(call::Call& call);
call::Answer smart_filter_add(call::Call& call);
call::Answer smart_filter_remove(call::Call& call);
call::Answer notifications_list(call::Call& call);
call::Answer notification_add(call::Call& call);
call::Answer notification_dismiss(call::Call& call);

// Focus mode, pomodoro, time tracking and recent actions.
call::Answer focus_mode_get(call::Call& call);
call::Answer focus_mode_set(call::Call& call);
call::Answer pomodoro_get(call::Call& call);
call::Answer pomodoro_set(call::Call& call);
call::Answer time_tracker_tick(call::Call& call);
call::Answer recent_action_push(call::Call& call);
call::Answer recent_actions_get(call::Call& call);

}  // namespace qm::workspace::commands
