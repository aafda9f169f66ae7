#pragma once
// The productivity-suite commands kept in "productivity.json": stickies, the touch bar, the
// Stream Deck layout, window modes and the widget, the reading preferences, and the file annotations kept in a file of their own. Each body reads
// its arguments, runs its store work as one blocking-pool job and answers compactly; a refused
// argument fails the call before the store is touched.
#include "core/call/wrapper.hpp"

namespace qm::productivity::commands {

call::Answer sticky_list(call::Call& call);
call::Answer sticky_for_repo(call::Call& call);
call::Answer sticky_upsert(call::Call& call);
call::Answer sticky_remove(call::Call& call);
call::Answer touch_bar_get(call::Call& call);
call::Answer touch_bar_set(call::Call& call);
call::Answer stream_deck_list(call::Call& call);
call::Answer stream_deck_upsert(call::Call& call);
call::Answer stream_deck_remove(call::Call& call);
call::Answer stream_deck_export(call::Call& call);
call::Answer widget_snapshot(call::Call& call);
call::Answer window_modes_get(call::Call& call);
call::Answer window_modes_set(call::Call& call);
call::Answer reading_prefs_get(call::Call& call);
call::Answer reading_prefs_set(call::Call& call);
call::Answer outline_for_file(call::Call& call);
call::Answer recent_files_scan(call::Call& call);

// Smart files, launcher URLs and the snippet library.
call::Answer smart_file_touch(call::Call& call);
call::Answer smart_file_suggest(call::Call& call);
call::Answer launcher_url_resolve(call::Call& call);
call::Answer snippet_library_list(call::Call& call);
call::Answer snippet_library_upsert(call::Call& call);
call::Answer snippet_library_remove(call::Call& call);

// Web addresses of remotes and fork pages.
call::Answer drag_out_url(call::Call& call);
call::Answer multi_fork_plan(call::Call& call);

// Workspace snapshots through a shared folder and cloud destination roots.
call::Answer shared_workspace_set_dir(call::Call& call);
call::Answer shared_workspace_export(call::Call& call);
call::Answer shared_workspace_import(call::Call& call);
call::Answer workspace_cloud_push(call::Call& call);
call::Answer workspace_cloud_pull(call::Call& call);

// File annotations ("annotations.json").
call::Answer file_annotation_add(call::Call& call);
call::Answer file_annotation_list(call::Call& call);
call::Answer file_annotation_remove(call::Call& call);

// Archived repositories and branch renames across repositories.
call::Answer archived_repo_list(call::Call& call);
call::Answer multi_repo_archive(call::Call& call);
call::Answer multi_repo_unarchive(call::Call& call);
call::Answer multi_branch_rename_preview(call::Call& call);
call::Answer multi_branch_rename_apply(call::Call& call);

}  // namespace qm::productivity::commands
