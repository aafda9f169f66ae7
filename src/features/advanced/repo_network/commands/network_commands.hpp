#pragma once
// A repository's proxies, SSH key and submodule URL check.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`; RepoProxySettings.
call::Answer repo_proxy_get(call::Call& call);
// `repo`, optional `httpProxy` and `httpsProxy`; RepoProxySettings after the change.
call::Answer repo_proxy_set(call::Call& call);
// `repo`; RepoSshCommand.
call::Answer repo_ssh_command_get(call::Call& call);
// `repo`, optional `keyPath`; RepoSshCommand after the change.
call::Answer repo_ssh_command_set(call::Call& call);
// `repo`; SubmoduleUrlReport.
call::Answer submodule_url_validate(call::Call& call);

}  // namespace qm::advanced::commands
