#pragma once
// The productivity-suite commands kept in "productivity.json": stickies, the touch bar, the
// Stream Deck layout, window modes and the widget, the reading preferences, and the file annotations kept in a file of their own. Each body reads
// its arguments, runs its store work as one blocking-pool job and answers compactly; a refused
// argument fails the call before the store is touched.
#include "core/call/wrapper.hpp"

namespace qm::commands_productivity_suite {

ipc::Answer sticky_list(ipc::Call& call);
ipc::Answer sticky_for_repo(ipc::Call& call);
ipc::Answer sticky_upsert(ipc::Call& call);
ipc::Answer sticky_remove(ipc::Call& call);
ipc::Answer touch_bar_get(ipc::Call& call);
ipc::Answer touch_bar_set(ipc::Call& call);
ipc::Answer stream_deck_list(ipc::Call& call);
ipc::Answer stream_deck_upsert(ipc::Call& call);
ipc::Answer stream_deck_remove(ipc::Call& call);
ipc::Answer stream_deck_export(ipc::Call& call);
ipc::Answer widget_snapshot(ipc::Call& call);
ipc::Answer window_modes_get(ipc::Call& call);
ipc::Answer window_modes_set(ipc::Call& call);
ipc::Answer reading_prefs_get(ipc::Call& call);
ipc::Answer reading_prefs_set(ipc::Call& call);
ipc::Answer outline_for_file(ipc::Call& call);
ipc::Answer recent_files_scan(ipc::Call& call);

// Smart files, launcher URLs and the snippet library.
ipc::Answer smart_file_touch(ipc::Call& call);
ipc::Answer smart_file_suggest(ipc::Call& call);
ipc::Answer launcher_url_resolve(ipc::Call& call);
ipc::Answer snippet_library_list(ipc::Call& call);
ipc::Answer snippet_library_upsert(ipc::Call& call);
ipc::Answer snippet_library_remove(ipc::Call& call);

// Web addresses of remotes and fork pages.
ipc::Answer drag_out_url(ipc::Call& call);
ipc::Answer multi_fork_plan(ipc::Call& call);

// Workspace snapshots through a shared folder and cloud destination roots.
ipc::Answer shared_workspace_set_dir(ipc::Call& call);
ipc::Answer shared_workspace_export(ipc::Call& call);
ipc::Answer shared_workspace_import(ipc::Call& call);
ipc::Answer workspace_cloud_push(ipc::Call& call);
ipc::Answer workspace_cloud_pull(ipc::Call& call);

// File annotations ("annotations.json").
ipc::Answer file_annotation_add(ipc::Call& call);
ipc::Answer file_annotation_list(ipc::Call& call);
ipc::Answer file_annotation_remove(ipc::Call& call);

// Archived repositories and branch renames across repositories.
ipc::Answer archived_repo_list(ipc::Call& call);
ipc::Answer multi_repo_archive(ipc::Call& call);
ipc::Answer multi_repo_unarchive(ipc::Call& call);
ipc::Answer multi_branch_rename_preview(ipc::Call& call);
ipc::Answer multi_branch_rename_apply(ipc::Call& call);

}  // namespace qm::commands_productivity_suite
