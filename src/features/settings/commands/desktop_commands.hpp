#pragma once
// The commands that connect the program with the desktop around it: start-up checks and the
// global Git identity, the autostart entry, a terminal or the file manager at a repository, and
// the shell extension that this platform does not have.
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands_desktop {

// StartupChecks; four nulls when Git cannot be run or the check's job failed. Never fails.
ipc::Answer startup_checks(ipc::Call& call);
// Checks `name` and `email` and writes them as the global user.name and user.email; null.
ipc::Answer git_global_identity_set(ipc::Call& call);

// Writes (`enabled` true) or removes the autostart entry; null.
ipc::Answer autostart_set(ipc::Call& call);
// Whether an enabled autostart entry exists.
ipc::Answer autostart_status(ipc::Call& call);

// Opens a terminal in the folder `path`; an error when `path` is no folder or no terminal starts.
ipc::Answer open_in_shell(ipc::Call& call);
// Opens the file manager on the folder holding `file` (relative to the repository `path`); null.
ipc::Answer reveal_repo_file(ipc::Call& call);

// ShellExtensionStatus: never registered, no library.
ipc::Answer shell_ext_status(ipc::Call& call);
// Both fail with "Shell extension is Windows-only".
ipc::Answer shell_ext_install(ipc::Call& call);
ipc::Answer shell_ext_uninstall(ipc::Call& call);

}  // namespace qm::commands_desktop
