#pragma once
// Forge hosts (list, add, remove, kind detection) and the forge of a repository. The bindings
// also carry the merge-request commands (mr_commands.hpp).
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// No arguments: the configured ForgeHost entries (host, kind, has_token).
call::Answer forge_hosts_list(call::Call& call);
// `req`: AddForgeHostReq; the AppConfig written.
call::Answer forge_hosts_add(call::Call& call);
// `host`: the AppConfig written.
call::Answer forge_hosts_remove(call::Call& call);
// `host`: "gitlab", "github", "gitea", "bitbucket" or "custom".
call::Answer forge_kind_detect(call::Call& call);
// `path`: the origin remote's RemoteForgeInfo, or null when it cannot be parsed.
call::Answer forge_for_repo(call::Call& call);
// `path`: whether a forge token serves the origin remote's host.
call::Answer forge_has_token(call::Call& call);

}  // namespace qm::forge::commands
