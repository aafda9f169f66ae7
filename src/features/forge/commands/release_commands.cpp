#include "features/forge/commands/release_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/release_create.hpp"
#include "features/forge/releases.hpp"

namespace qm::commands_settings {

ipc::Answer forge_releases_list_for_repo(ipc::Call& call) {
    auto path = ipc::Args(call).repo("repoPath");
    return ipc::record_answer(commands::blocking_job([path] { return forge::list_repo_releases(path); }));
}

ipc::Answer forge_release_create_with_assets(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::ReleaseCreateThenUploadReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    args.abs_paths_in("req", req.file_paths);
    return ipc::record_answer(commands::blocking_job([req] { return forge::create_release_then_upload(req); }));
}

ipc::Answer forge_release_assets_upload(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::ReleaseUploadBatchReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    args.abs_paths_in("req", req.file_paths);
    return ipc::record_answer(commands::blocking_job([req] { return forge::upload_release_batch(req); }));
}

ipc::Answer forge_release_list(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::ReleaseListReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_release_list(req); }));
}

ipc::Answer forge_release_create(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::ReleaseCreateReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::create_forge_release(req); }));
}

ipc::Answer forge_release_delete(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::ReleaseDeleteReq>("req");
    commands::blocking_job([req] { forge::forge_release_delete(req); });
    return nullptr;
}

}  // namespace qm::commands_settings
