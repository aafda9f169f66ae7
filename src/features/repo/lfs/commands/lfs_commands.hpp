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

namespace qm::repo::commands {

// `path`: the LfsStatus survey.
call::Answer repo_lfs_status(call::Call& call);
// `path`: GitOutput of `git lfs install` / `git lfs uninstall` / `git lfs fetch --all` /
// `git lfs pull`.
call::Answer lfs_install(call::Call& call);
call::Answer lfs_uninstall(call::Call& call);
call::Answer lfs_fetch_all(call::Call& call);
call::Answer lfs_pull(call::Call& call);
// `path`, `pattern`: GitOutput.
call::Answer lfs_track(call::Call& call);
call::Answer lfs_untrack(call::Call& call);
// `path`, optional `refSpec`: GitOutput.
call::Answer lfs_fetch(call::Call& call);
// `path`, `dryRun`: GitOutput.
call::Answer lfs_prune(call::Call& call);
// `path`, `patterns`, optional `refSpec`: GitOutput.
call::Answer lfs_migrate_import(call::Call& call);
call::Answer lfs_migrate_export(call::Call& call);

}  // namespace qm::repo::commands
