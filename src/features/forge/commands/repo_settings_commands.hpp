#pragma once
// The forge project's metadata behind a local repository, its settings saved, and what a
// self-hosted server runs.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `repoPath`: ForgeRepoMetadata.
call::Answer multiforge_repo_metadata_get(call::Call& call);
// `req`: RepoEditFullReq; the ForgeRepoMetadata read back after the save.
call::Answer forge_repo_settings_save(call::Call& call);
// `host`: ForgejoDetection.
call::Answer multiforge_forgejo_detect(call::Call& call);

}  // namespace qm::forge::commands
