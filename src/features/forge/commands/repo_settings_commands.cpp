/*
 * Reads and saves a forge project's settings through a local repository, and detects what a given
 * host runs. The two repository handlers have their path checked before the job starts; detection
 * depends on the host text alone.
 */
#include "features/forge/commands/repo_settings_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/repo_settings.hpp"

namespace qm::forge::commands {

call::Answer multiforge_repo_metadata_get(call::Call& call) {
    auto path = call::Args(call).repo("repoPath");
    return call::record_answer(call::blocking_job([path] { return forge::repo_metadata_for(path); }));
}

call::Answer forge_repo_settings_save(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::RepoEditFullReq>("req");
    // Only the path is replaced here; the edited settings in req go to the save unchanged.
    req.repo_path = args.repo_in("req", req.repo_path);
    return call::record_answer(call::blocking_job([req] { return forge::save_forge_repo_settings(req); }));
}

call::Answer multiforge_forgejo_detect(call::Call& call) {
    auto host = call::Args(call).req<std::string>("host");
    return call::record_answer(call::blocking_job([host] { return forge::detect_forgejo_server(host); }));
}

}  // namespace qm::forge::commands
