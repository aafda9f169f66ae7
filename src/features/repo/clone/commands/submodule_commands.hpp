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

namespace qm::repo::commands {

// `path`: a JSON array of SubmoduleInfo.
call::Answer submodules_list(call::Call& call);
// `path`, `name`, `branch`: null.
call::Answer submodule_set_branch(call::Call& call);
// `path`, `url`, `targetPath`, optional `branch`: GitOutput.
call::Answer submodule_add(call::Call& call);
// `path`, `name`, `init`, `recursive`: GitOutput.
call::Answer submodule_update(call::Call& call);
// `path`, `name`: GitOutput.
call::Answer submodule_sync(call::Call& call);
// `path`, `name`, `force`: GitOutput.
call::Answer submodule_deinit(call::Call& call);

}  // namespace qm::repo::commands
