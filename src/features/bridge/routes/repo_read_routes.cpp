/*
 * Answers each request with one call into the git engine on the folder of call.repo(), turned into
 * JSON by record_value and placed by payload_reply under a fixed member name. Nothing is caught
 * here, so an engine failure leaves the handler as an exception.
 */
#include "features/bridge/routes/repo_read_routes.hpp"

#include "git/branches.hpp"
#include "git/conflicts.hpp"
#include "git/lfs_status.hpp"
#include "git/stash.hpp"
#include "git/submodule.hpp"
#include "git/tags.hpp"

namespace qm::bridge {

BridgeReply refs_route(RouteCall& call, PathBody&) {
    return payload_reply("refs", record_value(git::repo_ref_list(call.repo().path)));
}

BridgeReply branches_route(RouteCall& call, PathBody&) {
    return payload_reply("branches", record_value(git::repo_branch_list(call.repo().path)));
}

BridgeReply tags_list_route(RouteCall& call, PathBody&) {
    return payload_reply("tags", record_value(git::repo_tag_list(call.repo().path)));
}

BridgeReply stash_list_route(RouteCall& call, PathBody&) {
    return payload_reply("entries", record_value(git::stash_list(call.repo().path)));
}

BridgeReply stash_show_route(RouteCall& call, StashIndexBody& body) {
    // Git renumbers stashes whenever one is pushed or dropped, so an index taken from an earlier
    // listing may by now name another entry.
    return payload_reply("stash", record_value(git::stash_show(call.repo().path, body.index)));
}

BridgeReply lfs_status_route(RouteCall& call, PathBody&) {
    return payload_reply("lfs", record_value(git::lfs_status_scan(call.repo().path)));
}

BridgeReply merge_state_route(RouteCall& call, PathBody&) {
    return payload_reply("state", record_value(git::repo_merge_state(call.repo().path)));
}

BridgeReply submodules_list_route(RouteCall& call, PathBody&) {
    return payload_reply("submodules", record_value(git::list_submodules(call.repo().path)));
}

}  // namespace qm::bridge
