/*
 * Handles releases in two ways: through a local repository path, or through a request that names a
 * repository by account. The path-based handlers put repo_path through repo_in, and those that
 * send files also put file_paths through abs_paths_in, before their job starts. The account-based
 * ones pass the request on as read.
 */
#include "features/forge/commands/release_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/release_create.hpp"
#include "features/forge/releases.hpp"

namespace qm::forge::commands {

call::Answer forge_releases_list_for_repo(call::Call& call) {
    auto path = call::Args(call).repo("repoPath");
    return call::record_answer(call::blocking_job([path] { return forge::list_repo_releases(path); }));
}

call::Answer forge_release_create_with_assets(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::ReleaseCreateThenUploadReq>("req");
    // The request must be read first, since the path to check is one of its fields. The result
    // overwrites that field, so the job cannot use the path as it was sent.
    req.repo_path = args.repo_in("req", req.repo_path);
    args.abs_paths_in("req", req.file_paths);
    return call::record_answer(call::blocking_job([req] { return forge::create_release_then_upload(req); }));
}

call::Answer forge_release_assets_upload(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::ReleaseUploadBatchReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    // The whole batch goes through this step before the job is queued, so a path refused here
    // stops the upload before its first file.
    args.abs_paths_in("req", req.file_paths);
    return call::record_answer(call::blocking_job([req] { return forge::upload_release_batch(req); }));
}

call::Answer forge_release_list(call::Call& call) {
    auto req = call::Args(call).req<forge::ReleaseListReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_release_list(req); }));
}

call::Answer forge_release_create(call::Call& call) {
    auto req = call::Args(call).req<forge::ReleaseCreateReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::create_forge_release(req); }));
}

call::Answer forge_release_delete(call::Call& call) {
    auto req = call::Args(call).req<forge::ReleaseDeleteReq>("req");
    // The job yields no value, so the null is returned separately.
    call::blocking_job([req] { forge::forge_release_delete(req); });
    return nullptr;
}

}  // namespace qm::forge::commands
