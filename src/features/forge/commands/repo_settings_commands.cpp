#include "features/forge/commands/repo_settings_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/repo_settings.hpp"

namespace qm::commands_settings {

ipc::Answer multiforge_repo_metadata_get(ipc::Call& call) {
    auto path = ipc::Args(call).repo("repoPath");
    return ipc::record_answer(commands::blocking_job([path] { return forge::repo_metadata_for(path); }));
}

ipc::Answer forge_repo_settings_save(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::RepoEditFullReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    return ipc::record_answer(commands::blocking_job([req] { return forge::save_forge_repo_settings(req); }));
}

ipc::Answer multiforge_forgejo_detect(ipc::Call& call) {
    auto host = ipc::Args(call).req<std::string>("host");
    return ipc::record_answer(commands::blocking_job([host] { return forge::detect_forgejo_server(host); }));
}

}  // namespace qm::commands_settings
