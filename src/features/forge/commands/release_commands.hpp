#pragma once
// Releases: those of the forge project behind a local repository (listed, created with files,
// files attached), and those of a repository named through one of the user's accounts (listed,
// created, deleted).
#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// `repoPath`: array of RepoReleaseItem (the first 50).
ipc::Answer forge_releases_list_for_repo(ipc::Call& call);
// `req`: ReleaseCreateThenUploadReq; ReleaseCreateThenUploadResult.
ipc::Answer forge_release_create_with_assets(ipc::Call& call);
// `req`: ReleaseUploadBatchReq; ReleaseUploadBatchResult.
ipc::Answer forge_release_assets_upload(ipc::Call& call);
// `req`: ReleaseListReq; array of ForgeRelease.
ipc::Answer forge_release_list(ipc::Call& call);
// `req`: ReleaseCreateReq; the created ForgeRelease.
ipc::Answer forge_release_create(ipc::Call& call);
// `req`: ReleaseDeleteReq; null once deleted.
ipc::Answer forge_release_delete(ipc::Call& call);

}  // namespace qm::commands_settings
