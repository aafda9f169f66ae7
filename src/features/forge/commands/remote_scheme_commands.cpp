#include "features/forge/commands/remote_scheme_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/origin_scheme.hpp"
#include "features/forge/repo_forge.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::commands_settings {

ipc::Answer origin_url_scheme_get(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("repoPath");
    auto as_sent = args.req<std::string>("repoPath");
    return ipc::record_answer(commands::blocking_job(
        [as_sent, path] { return forge::origin_scheme_info(as_sent, forge::read_origin_url(path)); }));
}

ipc::Answer origin_url_scheme_recommend(ipc::Call& call) {
    auto path = ipc::Args(call).repo("repoPath");
    return ipc::record_answer(commands::blocking_job([path] {
        const std::string url = forge::read_origin_url(path);
        return forge::origin_scheme_recommendation(url, forge::detect_local_git_auth(url));
    }));
}

ipc::Answer origin_url_scheme_apply(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::RemoteUrlApplyReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    return ipc::record_answer(
        commands::blocking_job([req] { return forge::set_origin_url(req.repo_path, req.new_url); }));
}

ipc::Answer multiforge_remote_scheme_recommend(ipc::Call& call) {
    auto url = ipc::Args(call).req<std::string>("remoteUrl");
    return ipc::record_answer(commands::blocking_job([url] { return forge::remote_scheme_recommend(url); }));
}

}  // namespace qm::commands_settings
