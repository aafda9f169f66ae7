#pragma once
// The per-repository notes commands: todos, the journal, documentation links, bookmarks,
// launchers and pinned files, and the diagram sources found in a repository folder. Each body
// reads its arguments, checks what it can before touching any file, and does its small file work
// inside the command.
#include "core/call/wrapper.hpp"

namespace qm::commands_repo_notes {

ipc::Answer todo_list(ipc::Call& call);
ipc::Answer todo_add(ipc::Call& call);
ipc::Answer todo_toggle(ipc::Call& call);
ipc::Answer todo_remove(ipc::Call& call);
ipc::Answer journal_list(ipc::Call& call);
ipc::Answer journal_add(ipc::Call& call);
ipc::Answer journal_remove(ipc::Call& call);
ipc::Answer doc_link_add(ipc::Call& call);
ipc::Answer doc_link_list(ipc::Call& call);
ipc::Answer doc_link_remove(ipc::Call& call);
ipc::Answer productivity_bookmark_add(ipc::Call& call);
ipc::Answer productivity_bookmark_list(ipc::Call& call);
ipc::Answer productivity_bookmark_remove(ipc::Call& call);
ipc::Answer launcher_add(ipc::Call& call);
ipc::Answer launcher_list(ipc::Call& call);
ipc::Answer launcher_remove(ipc::Call& call);
ipc::Answer productivity_pin_toggle(ipc::Call& call);
ipc::Answer productivity_pin_list(ipc::Call& call);

// Diagram sources in the repository folder.
ipc::Answer plantuml_extract(ipc::Call& call);
ipc::Answer graphviz_extract(ipc::Call& call);

}  // namespace qm::commands_repo_notes
