#pragma once
// The large-file storage (LFS) commands. `repo_lfs_status` runs the survey (git/lfs_status.hpp)
// as one blocking-pool job; the ten others run one `git lfs` command through the runner and
// answer its GitOutput whatever Git's exit status (the arguments from git/lfs_status.hpp). The LFS extension itself is not looked for:
// without it Git's own error comes back in the answer.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/call/wrapper.hpp"

namespace qm::commands {

// `path`: the LfsStatus survey.
ipc::Answer repo_lfs_status(ipc::Call& call);
// `path`: GitOutput of `git lfs install` / `git lfs uninstall` / `git lfs fetch --all` /
// `git lfs pull`.
ipc::Answer lfs_install(ipc::Call& call);
ipc::Answer lfs_uninstall(ipc::Call& call);
ipc::Answer lfs_fetch_all(ipc::Call& call);
ipc::Answer lfs_pull(ipc::Call& call);
// `path`, `pattern`: GitOutput.
ipc::Answer lfs_track(ipc::Call& call);
ipc::Answer lfs_untrack(ipc::Call& call);
// `path`, optional `refSpec`: GitOutput.
ipc::Answer lfs_fetch(ipc::Call& call);
// `path`, `dryRun`: GitOutput.
ipc::Answer lfs_prune(ipc::Call& call);
// `path`, `patterns`, optional `refSpec`: GitOutput.
ipc::Answer lfs_migrate_import(ipc::Call& call);
ipc::Answer lfs_migrate_export(ipc::Call& call);

}  // namespace qm::commands
