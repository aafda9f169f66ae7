#pragma once
// The commands that connect the program with the desktop around it: start-up checks and the
// global Git identity, the autostart entry, a terminal or the file manager at a repository, and
// the shell extension that this platform does not have.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::settings::commands {

// StartupChecks; four nulls when Git cannot be run or the check's job failed. Never fails.
call::Answer startup_checks(call::Call& call);
// Checks `name` and `email` and writes them as the global user.name and user.email; null.
call::Answer git_global_identity_set(call::Call& call);

// Writes (`enabled` true) or removes the autostart entry; null.
call::Answer autostart_set(call::Call& call);
// Whether an enabled autostart entry exists.
call::Answer autostart_status(call::Call& call);

// Opens a terminal in the folder `path`; an error when `path` is no folder or no terminal starts.
call::Answer open_in_shell(call::Call& call);
// Opens the file manager on the folder holding `file` (relative to the repository `path`); null.
call::Answer reveal_repo_file(call::Call& call);

// ShellExtensionStatus: never registered, no library.
call::Answer shell_ext_status(call::Call& call);
// Both fail with "Shell extension is Windows-only".
call::Answer shell_ext_install(call::Call& call);
call::Answer shell_ext_uninstall(call::Call& call);

}  // namespace qm::settings::commands
