#pragma once
// A repository's proxies, SSH key and submodule URL check.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`; RepoProxySettings.
ipc::Answer repo_proxy_get(ipc::Call& call);
// `repo`, optional `httpProxy` and `httpsProxy`; RepoProxySettings after the change.
ipc::Answer repo_proxy_set(ipc::Call& call);
// `repo`; RepoSshCommand.
ipc::Answer repo_ssh_command_get(ipc::Call& call);
// `repo`, optional `keyPath`; RepoSshCommand after the change.
ipc::Answer repo_ssh_command_set(ipc::Call& call);
// `repo`; SubmoduleUrlReport.
ipc::Answer submodule_url_validate(ipc::Call& call);

}  // namespace qm::advanced::commands
