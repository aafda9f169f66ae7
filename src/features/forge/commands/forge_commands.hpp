#pragma once
// Forge hosts (list, add, remove, kind detection) and the forge of a repository. The bindings
// also carry the merge-request commands (mr_commands.hpp).
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// No arguments: the configured ForgeHost entries (host, kind, has_token).
ipc::Answer forge_hosts_list(ipc::Call& call);
// `req`: AddForgeHostReq; the AppConfig written.
ipc::Answer forge_hosts_add(ipc::Call& call);
// `host`: the AppConfig written.
ipc::Answer forge_hosts_remove(ipc::Call& call);
// `host`: "gitlab", "github", "gitea", "bitbucket" or "custom".
ipc::Answer forge_kind_detect(ipc::Call& call);
// `path`: the origin remote's RemoteForgeInfo, or null when it cannot be parsed.
ipc::Answer forge_for_repo(ipc::Call& call);
// `path`: whether a forge token serves the origin remote's host.
ipc::Answer forge_has_token(ipc::Call& call);

}  // namespace qm::commands_settings
