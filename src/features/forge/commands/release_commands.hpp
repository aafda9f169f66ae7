#pragma once
// Releases: those of the forge project behind a local repository (listed, created with files,
// files attached), and those of a repository named through one of the user's accounts (listed,
// created, deleted).
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `repoPath`: array of RepoReleaseItem (the first 50).
call::Answer forge_releases_list_for_repo(call::Call& call);
// `req`: ReleaseCreateThenUploadReq; ReleaseCreateThenUploadResult.
call::Answer forge_release_create_with_assets(call::Call& call);
// `req`: ReleaseUploadBatchReq; ReleaseUploadBatchResult.
call::Answer forge_release_assets_upload(call::Call& call);
// `req`: ReleaseListReq; array of ForgeRelease.
call::Answer forge_release_list(call::Call& call);
// `req`: ReleaseCreateReq; the created ForgeRelease.
call::Answer forge_release_create(call::Call& call);
// `req`: ReleaseDeleteReq; null once deleted.
call::Answer forge_release_delete(call::Call& call);

}  // namespace qm::forge::commands
