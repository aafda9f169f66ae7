/*
 * Reports, recommends and changes the SSH or HTTPS form of a remote address. Three handlers start
 * from a local repository and work on its origin; the fourth takes an address directly and needs
 * no repository. Reading the origin happens inside the job, so each call sees the address as it is
 * then.
 */
#include "features/forge/commands/remote_scheme_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/origin_scheme.hpp"
#include "features/forge/repo_forge.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge::commands {

call::Answer origin_url_scheme_get(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("repoPath");
    // The same argument is read twice on purpose: path is used to open the repository, while
    // as_sent keeps the caller's own spelling for the returned info.
    auto as_sent = args.req<std::string>("repoPath");
    return call::record_answer(call::blocking_job(
        [as_sent, path] { return forge::origin_scheme_info(as_sent, forge::read_origin_url(path)); }));
}

call::Answer origin_url_scheme_recommend(call::Call& call) {
    auto path = call::Args(call).repo("repoPath");
    return call::record_answer(call::blocking_job([path] {
        // The address is read once and used for both steps, so the detected authentication and the
        // recommendation concern the same origin even if it changes meanwhile.
        const std::string url = forge::read_origin_url(path);
        return forge::origin_scheme_recommendation(url, forge::detect_local_git_auth(url));
    }));
}

call::Answer origin_url_scheme_apply(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::RemoteUrlApplyReq>("req");
    req.repo_path = args.repo_in("req", req.repo_path);
    // Only repo_path is replaced; new_url reaches set_origin_url as it was sent.
    return call::record_answer(
        call::blocking_job([req] { return forge::set_origin_url(req.repo_path, req.new_url); }));
}

call::Answer multiforge_remote_scheme_recommend(call::Call& call) {
    auto url = call::Args(call).req<std::string>("remoteUrl");
    return call::record_answer(call::blocking_job([url] { return forge::remote_scheme_recommend(url); }));
}

}  // namespace qm::forge::commands
