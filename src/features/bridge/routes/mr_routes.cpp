/*
 * Serves reads and changes of merge requests, resolving the forge anew from the repository's
 * folder on each request. The four reads do this directly and wrap the engine's record with
 * payload_reply. The four changes do all their forge work in a lambda given to run_changing, which
 * gets back a WorkResult pairing a log line with the reply.
 */
#include "features/bridge/routes/mr_routes.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/forge/merge_requests.hpp"
#include "features/forge/repo_forge.hpp"

namespace qm::bridge {

BridgeReply mrs_list_route(RouteCall& call, PathBody&) {
    return payload_reply("mrs", record_value(forge::list_merge_requests(forge::resolve_forge_for_repo(call.repo().path))));
}

BridgeReply mrs_comments_route(RouteCall& call, MrNumberBody& body) {
    const auto forge = forge::resolve_forge_for_repo(call.repo().path);
    return payload_reply("comments", record_value(forge::list_mr_comments(forge, body.number)));
}

BridgeReply mrs_approvals_route(RouteCall& call, MrNumberBody& body) {
    const auto forge = forge::resolve_forge_for_repo(call.repo().path);
    return payload_reply("approvals", record_value(forge::mr_approvals(forge, body.number)));
}

BridgeReply mrs_pipeline_route(RouteCall& call, MrNumberBody& body) {
    const auto forge = forge::resolve_forge_for_repo(call.repo().path);
    return payload_reply("pipeline", record_value(forge::mr_pipeline(forge, body.number)));
}

BridgeReply mrs_merge_route(RouteCall& call, MergeMrBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"merge_mr", repo.as_sent}, [&] {
        // Resolved inside the work, so a repository whose forge cannot be resolved fails within
        // run_changing and not ahead of it.
        const auto forge = forge::resolve_forge_for_repo(repo.path);
        // The choice is two-way: a kind other than git_hub meets the GitLab rule below.
        const bool github = forge.remote.kind == forge::RemoteForgeKind::git_hub;
        // On GitHub, delete_source throws while a rebase passes; on the other side, a rebase
        // throws while delete_source passes.
        if (github && body.delete_source)
            throw AppError::invalid("GitHub does not delete the source branch when it merges; merge without delete_source");
        if (!github && body.method == forge::MergeMethod::rebase)
            throw AppError::invalid("GitLab does not rebase when it merges; choose merge or squash");
        const forge::MergeOutcome merged = forge::merge_merge_request(forge, body.number, body.method, body.delete_source);
        // The log line falls back to web_url when the forge gave no commit id. The reply does not:
        // its merge_sha is then the default-constructed JSON value, null.
        return WorkResult{fmt::format("merged MR !{} as {}", body.number, merged.merge_sha.value_or(merged.web_url)),
                          {200, nlohmann::json{{"merge_sha", merged.merge_sha ? nlohmann::json(*merged.merge_sha) : nlohmann::json()},
                                               {"ok", true}}}};
    });
}

BridgeReply mrs_create_route(RouteCall& call, CreateMrBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"create_mr", repo.as_sent}, [&] {
        const auto forge = forge::resolve_forge_for_repo(repo.path);
        // This engine call takes the token and the remote separately, where the others take the
        // resolved forge whole.
        const forge::MergeRequest mr = forge::forge_create_merge_request(
            forge.token, body.source_branch, body.target_branch, body.title, body.description, forge.remote, body.draft);
        return WorkResult{fmt::format("opened MR !{}: {}", mr.number, mr.title), payload_reply("mr", record_value(mr))};
    });
}

BridgeReply mrs_approve_route(RouteCall& call, MrNumberBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"mr_approve", repo.as_sent}, [&] {
        forge::mr_approve(forge::resolve_forge_for_repo(repo.path), body.number);
        return WorkResult{fmt::format("approved MR !{}", body.number), {200, nlohmann::json{{"ok", true}}}};
    });
}

BridgeReply mrs_comment_route(RouteCall& call, PostMrCommentBody& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"post_mr_comment", repo.as_sent}, [&] {
        const forge::MrComment comment =
            forge::post_mr_comment(forge::resolve_forge_for_repo(repo.path), body.number, body.body);
        // The log line names only the number, so the comment's text stays out of it; the reply
        // carries the whole record.
        return WorkResult{fmt::format("commented on MR !{}", body.number), payload_reply("comment", record_value(comment))};
    });
}

}  // namespace qm::bridge
