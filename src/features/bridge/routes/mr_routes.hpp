#pragma once
// The routes that read, open, approve, comment on and merge the merge requests of the forge hosting a repository (GitHub
// pull requests, GitLab merge requests), through the forge engine the window's merge-request tab
// uses: the forge and its token come from the repository's "origin" and the settings.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply mrs_list_route(RouteCall& call, PathBody& body);          // {"mrs", "ok"}
BridgeReply mrs_comments_route(RouteCall& call, MrNumberBody& body);  // {"comments", "ok"}
BridgeReply mrs_approvals_route(RouteCall& call, MrNumberBody& body); // {"approvals", "ok"}
BridgeReply mrs_pipeline_route(RouteCall& call, MrNumberBody& body);  // {"ok", "pipeline"}
// {"merge_sha": the merge's commit id or null, "ok"}; counted and recorded as "merge_mr". An
// option the forge cannot honour (GitHub deleting the source branch, a GitLab rebase) is refused
// before anything is sent.
BridgeReply mrs_merge_route(RouteCall& call, MergeMrBody& body);

// Open a merge request ({"mr", "ok"}), approve one ({"ok"}) and comment on one ({"comment",
// "ok"}): one forge request each, counted and recorded as "create_mr", "mr_approve" and
// "post_mr_comment"; a failure answers 500 with the forge's text.
BridgeReply mrs_create_route(RouteCall& call, CreateMrBody& body);
BridgeReply mrs_approve_route(RouteCall& call, MrNumberBody& body);
BridgeReply mrs_comment_route(RouteCall& call, PostMrCommentBody& body);

}  // namespace qm::bridge
