#pragma once
// The routes that fetch, prune, track and untrack large files, install or remove the LFS set-up
// and move history into or out of LFS storage: one `git lfs` run each with the argument lists
// the window's LFS panel uses (git/lfs_status.hpp), answered with the git reply whatever git's
// exit code. A value the argument lists refuse (a blank or option-like pattern, a reference
// starting with "-", a pattern list with nothing in it or a comma in an entry) answers 500 after
// the rate check, with an audit entry and no operation-log entry.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply lfs_fetch_route(RouteCall& call, LfsFetchBody& body);
BridgeReply lfs_fetch_all_route(RouteCall& call, PathBody& body);
BridgeReply lfs_prune_route(RouteCall& call, LfsPruneBody& body);
BridgeReply lfs_track_route(RouteCall& call, LfsPatternBody& body);
BridgeReply lfs_untrack_route(RouteCall& call, LfsPatternBody& body);
// Both change the user's global Git configuration (destructive: approved in the window).
BridgeReply lfs_install_route(RouteCall& call, PathBody& body);
BridgeReply lfs_uninstall_route(RouteCall& call, PathBody& body);
BridgeReply lfs_migrate_import_route(RouteCall& call, LfsMigrateBody& body);
BridgeReply lfs_migrate_export_route(RouteCall& call, LfsMigrateBody& body);

}  // namespace qm::bridge
