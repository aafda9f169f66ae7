#pragma once
// The submodule commands. `submodules_list` and `submodule_set_branch` run the libgit2 engine
// (git/submodule.hpp) as one blocking-pool job; the other four run one `git submodule` command
// through the runner, with the arguments git/submodule.hpp builds, and answer its GitOutput
// whatever Git's exit status.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/call/wrapper.hpp"

namespace qm::commands {

// `path`: a JSON array of SubmoduleInfo.
ipc::Answer submodules_list(ipc::Call& call);
// `path`, `name`, `branch`: null.
ipc::Answer submodule_set_branch(ipc::Call& call);
// `path`, `url`, `targetPath`, optional `branch`: GitOutput.
ipc::Answer submodule_add(ipc::Call& call);
// `path`, `name`, `init`, `recursive`: GitOutput.
ipc::Answer submodule_update(ipc::Call& call);
// `path`, `name`: GitOutput.
ipc::Answer submodule_sync(ipc::Call& call);
// `path`, `name`, `force`: GitOutput.
ipc::Answer submodule_deinit(ipc::Call& call);

}  // namespace qm::commands
