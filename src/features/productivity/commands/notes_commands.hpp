#pragma once
// The per-repository notes commands: todos, the journal, documentation links, bookmarks,
// launchers and pinned files, and the diagram sources found in a repository folder. Each body
// reads its arguments, checks what it can before touching any file, and does its small file work
// inside the command.
#include "core/call/wrapper.hpp"

namespace qm::productivity::commands {

call::Answer todo_list(call::Call& call);
call::Answer todo_add(call::Call& call);
call::Answer todo_toggle(call::Call& call);
call::Answer todo_remove(call::Call& call);
call::Answer journal_list(call::Call& call);
call::Answer journal_add(call::Call& call);
call::Answer journal_remove(call::Call& call);
call::Answer doc_link_add(call::Call& call);
call::Answer doc_link_list(call::Call& call);
call::Answer doc_link_remove(call::Call& call);
call::Answer productivity_bookmark_add(call::Call& call);
call::Answer productivity_bookmark_list(call::Call& call);
call::Answer productivity_bookmark_remove(call::Call& call);
call::Answer launcher_add(call::Call& call);
call::Answer launcher_list(call::Call& call);
call::Answer launcher_remove(call::Call& call);
call::Answer productivity_pin_toggle(call::Call& call);
call::Answer productivity_pin_list(call::Call& call);

// Diagram sources in the repository folder.
call::Answer plantuml_extract(call::Call& call);
call::Answer graphviz_extract(call::Call& call);

}  // namespace qm::productivity::commands
