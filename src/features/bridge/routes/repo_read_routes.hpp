#pragma once
// The routes that read one repository's state as the window shows it: references, branches,
// tags, stashes, large files, the operation in progress and submodules. Each reads through the
// Git engine the window's commands use, changes nothing and leaves no trace in the logs.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply refs_route(RouteCall& call, PathBody& body);           // {"ok", "refs": {oid: [RefInfo]}}
BridgeReply branches_route(RouteCall& call, PathBody& body);       // {"branches": {"local", "remote"}, "ok"}
BridgeReply tags_list_route(RouteCall& call, PathBody& body);      // {"ok", "tags"}
BridgeReply stash_list_route(RouteCall& call, PathBody& body);     // {"entries", "ok"}
BridgeReply stash_show_route(RouteCall& call, StashIndexBody& body);  // {"ok", "stash": {"diff", "entry", "files"}}
BridgeReply lfs_status_route(RouteCall& call, PathBody& body);     // {"lfs", "ok"}
BridgeReply merge_state_route(RouteCall& call, PathBody& body);    // {"ok", "state"}
BridgeReply submodules_list_route(RouteCall& call, PathBody& body);  // {"ok", "submodules"}

}  // namespace qm::bridge
