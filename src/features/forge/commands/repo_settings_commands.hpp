#pragma once
// The forge project's metadata behind a local repository, its settings saved, and what a
// self-hosted server runs.
#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// `repoPath`: ForgeRepoMetadata.
ipc::Answer multiforge_repo_metadata_get(ipc::Call& call);
// `req`: RepoEditFullReq; the ForgeRepoMetadata read back after the save.
ipc::Answer forge_repo_settings_save(ipc::Call& call);
// `host`: ForgejoDetection.
ipc::Answer multiforge_forgejo_detect(ipc::Call& call);

}  // namespace qm::commands_settings
