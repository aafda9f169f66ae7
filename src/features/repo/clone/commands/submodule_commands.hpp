#pragma once
// The submodule commands. `submodules_list` and `submodule_set_branch` run the libgit2 engine
// (git/submodule.hpp) as one blocking-pool job; the other four run one `git submodule` command
// through the runner and answer its GitOutput whatever Git's exit status.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/call/wrapper.hpp"

namespace qm::commands {

// The `git` arguments of the four runner commands. The caller's operands always follow "--"
// and go in exactly as received (trimming only decides emptiness). Each throws AppError Invalid
// before anything runs:
// - add: "submodule URL is empty", "submodule target path is empty" (blank values, in that
//   order); a target path or a non-blank branch that starts with "-" is refused as well, since
//   Git's submodule scripts hand both on to further commands.
// - update / sync: `name` "" means every submodule; a name that starts with "-" is refused.
// - deinit: "submodule name is empty" for a blank name; a name that starts with "-" is refused.
std::vector<std::string> submodule_add_args(const std::string& url, const std::string& target_path,
                                            const std::optional<std::string>& branch);
std::vector<std::string> submodule_update_args(const std::string& name, bool init, bool recursive);
std::vector<std::string> submodule_sync_args(const std::string& name);
std::vector<std::string> submodule_deinit_args(const std::string& name, bool force);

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
