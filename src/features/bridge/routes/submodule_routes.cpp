/*
 * Adding a submodule is the only route with checks of its own before the run: first the target
 * folder, then a source on this machine. The routes that run git build their argument list inside
 * the closure given to run_git_route, so a value refused there is handled by that wrapper. Setting
 * the branch edits configuration without git output to return, and so uses run_changing.
 */
#include "features/bridge/routes/submodule_routes.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/platform/confine.hpp"
#include "core/platform/utf8.hpp"
#include "git/submodule.hpp"

namespace qm::bridge {
namespace {

// A relative local source ("../lib", "vendor/x") names a folder beside or inside the repository.
std::string local_source_text(const std::string& url, const std::string& repo_path) {
    // A file: URL or an absolute path already names its folder and is returned as it is.
    if (url.starts_with("file:") || url.starts_with('/')) return url;
    // For a repository at /work/app, "../lib" becomes /work/lib and "vendor/x" becomes
    // /work/app/vendor/x. The normalising works on the text alone and does not follow links.
    return (std::filesystem::path(repo_path) / url).lexically_normal().string();
}

}  // namespace

BridgeReply submodule_add_route(RouteCall& call, SubmoduleAddBody& body) {
    const TrackedRepo& repo = call.repo();
    // Comes before run_git_route, so a refused folder starts no git process.
    if (auto refused = git::submodule_target_refusal(repo.path, body.target_path)) return mcp_text_error_reply(*refused);
    const std::string url(utf8::trim_white_space(body.url));
    // A blank text or one starting with "-" is not treated as a local source; it goes on to
    // submodule_add_args within the run.
    if (!url.empty() && !url.starts_with('-') && is_local_source(url)) {
        // The result is false when the source is refused, and its error is then the finished reply
        // to send.
        if (auto refused = confine_local_source(local_source_text(url, repo.path)); !refused)
            return std::move(refused.error());
    }
    return run_git_route(call, "submodule_add", repo.as_sent, [&] {
        return git::run_git(repo.path, git::submodule_add_args(body.url, body.target_path, body.branch));
    });
}

BridgeReply submodule_sync_route(RouteCall& call, SubmoduleNameBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "submodule_sync", repo.as_sent,
                         [&] { return git::run_git(repo.path, git::submodule_sync_args(body.name)); });
}

BridgeReply submodule_update_route(RouteCall& call, SubmoduleUpdateBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "submodule_update", repo.as_sent, [&] {
        return git::run_git(repo.path, git::submodule_update_args(body.name, body.init, body.recursive));
    });
}

BridgeReply submodule_deinit_route(RouteCall& call, SubmoduleDeinitBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_git_route(call, "submodule_deinit", repo.as_sent,
                         [&] { return git::run_git(repo.path, git::submodule_deinit_args(body.name, body.force)); });
}

BridgeReply submodule_set_branch_route(RouteCall& call, SubmoduleSetBranchBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"submodule_set_branch", repo.as_sent}, [&] {
        // A throw here skips the message below, so the change is described only once it was
        // written.
        git::set_submodule_branch(repo.path, body.name, body.branch);
        return WorkResult{fmt::format("set {} branch to {}", body.name, body.branch), {200, nlohmann::json{{"ok", true}}}};
    });
}

}  // namespace qm::bridge
